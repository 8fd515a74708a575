#include "canbench/dbcui/sdbcsigwidget.h"

#include "canbench/dbc/candbc.h"
#include "canbench/frames/frametext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int kRowHeight = 30;
const QString kValueFieldStyle =
    QStringLiteral("QLabel {    border: 1px solid #aaaaaa;    border-radius: 5px;    padding: 5px;}");

QIcon drawnIcon(bool withVertical)
{
    QPixmap pixmap(30, 30);
    pixmap.fill(QColor(0, 0, 0, 0));
    QPainter painter(&pixmap);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(10, 15, 20, 15);
    if (withVertical)
        painter.drawLine(15, 10, 15, 20);
    return QIcon(pixmap);
}

QString formatText(QtCanBus::DataFormat format)
{
    switch (format) {
    case QtCanBus::DataFormat::UnsignedInteger:
        return SDbcSigWidget::tr("unsigned integer");
    case QtCanBus::DataFormat::SignedInteger:
        return SDbcSigWidget::tr("signed integer");
    case QtCanBus::DataFormat::Float:
        return SDbcSigWidget::tr("float");
    default:
        return QStringLiteral("N");
    }
}

QString toolTipText(const QCanSignalDescription& signal)
{
    const QStringList lines = {
        SDbcSigWidget::tr("数据类型：") + formatText(signal.dataFormat()),
        SDbcSigWidget::tr("协议类型：")
            + (signal.dataEndian() == QSysInfo::LittleEndian ? QStringLiteral("Intel") : QStringLiteral("Motorola")),
        SDbcSigWidget::tr("起始位：") + QString::number(signal.startBit()),
        SDbcSigWidget::tr("位长度：") + QString::number(signal.bitLength()),
        SDbcSigWidget::tr("分辨率：") + QString::number(signal.factor(), 'g', 6),
        SDbcSigWidget::tr("偏移量：") + QString::number(signal.offset(), 'g', 6),
        SDbcSigWidget::tr("描述：") + signal.comment(),
    };
    return lines.join(QLatin1Char('\n'));
}

QString rangeText(const QCanSignalDescription& signal, const SignalRange& range)
{
    QString text;
    if (!signal.physicalUnit().isEmpty())
        text = QLatin1Char('(') + signal.physicalUnit() + QStringLiteral(") ");
    return text + QLatin1Char('[') + QString::number(range.minimum, 'g', 6) + QStringLiteral("...")
        + QString::number(range.maximum, 'g', 6) + QLatin1Char(']');
}

// A value table becomes a drop-down list only when every key names a value the signal's
// range admits.
bool tableFitsRange(const QCanDbcFileParser::ValueDescriptions& table, const DbcSignal& signal)
{
    if (table.isEmpty())
        return false;
    const SignalRange range = signalRange(signal.description, signal.layout);
    return std::all_of(table.keyBegin(), table.keyEnd(), [&](quint32 key) {
        const double physical = signal.layout.physical(rawValueOfKey(signal.layout, key));
        return physical >= range.minimum && physical <= range.maximum;
    });
}

bool fitsInt(double value)
{
    return value >= double(INT_MIN) && value <= double(INT_MAX);
}

} // namespace

SDbcSigWidget::SDbcSigWidget(Mode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_expandIcon(drawnIcon(true))
    , m_collapseIcon(drawnIcon(false))
{
    m_showHideButton = new QPushButton(this);
    m_showHideButton->setFixedSize(30, 30);
    m_showHideButton->setIconSize(QSize(30, 30));
    m_showHideButton->setStyleSheet(QStringLiteral("background-color:rgba(0,0,0,0)"));
    // With only that sheet Qt paints the button black, hiding the drawn sign; a flat
    // button shows it on the row's own background.
    m_showHideButton->setFlat(true);
    m_showHideButton->setIcon(m_expandIcon);
    connect(m_showHideButton, &QPushButton::clicked, this, &SDbcSigWidget::toggleDetails);

    m_frameLabel = new QLabel(QStringLiteral("00 00 00 00 00 00 00 00"), this);
    m_frameLabel->setMaximumHeight(30);

    auto* topLine = new QHBoxLayout;
    topLine->setContentsMargins(0, 0, 0, 0);
    topLine->addWidget(m_showHideButton);
    // Left-aligned, the display's label keeps its place right of the button once its size
    // is fixed.
    topLine->addWidget(m_frameLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    if (m_mode == EditMode) {
        m_sendOnChangeBox = new QCheckBox(this);
        m_refreshButton = new QPushButton(tr("刷新"), this);
        connect(m_refreshButton, &QPushButton::clicked, this, &SDbcSigWidget::sigDataChange);
        topLine->addStretch();
        topLine->addWidget(m_sendOnChangeBox);
        topLine->addWidget(m_refreshButton);
    }

    m_detailsWidget = new QWidget(this);
    m_grid = new QGridLayout(m_detailsWidget);
    m_detailsWidget->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(topLine);
    layout->addWidget(m_detailsWidget);
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
}

void SDbcSigWidget::setMessage(CanDBC* dbc, int messageIndex)
{
    m_dbc = dbc;
    m_messageIndex = messageIndex;
    const DbcMessage& message = dbc->message(messageIndex);
    m_canFd = message.canFd;
    m_frameBytes = message.frameBytes;
    m_presence = SignalPresence(message);
    bool found = false;
    const auto tables = dbc->valueDescriptions(message.id, &found);

    m_rows.resize(size_t(message.signalOrder.size()));
    for (int i = 0; i < message.signalOrder.size(); ++i) {
        const QString& name = message.signalOrder[i];
        const DbcSignal& signal = *message.signalMap.constFind(name);
        SignalRow& row = m_rows[size_t(i)];
        row.layout = signal.layout;
        if (m_mode == EditMode) {
            const auto table = tables.constFind(name);
            const bool useTable = found && table != tables.constEnd() && tableFitsRange(*table, signal);
            addLabels(row, i, signal, !useTable);
            addEditControl(row, i, signal, useTable ? &*table : nullptr);
        } else {
            addLabels(row, i, signal, true);
            addDisplayField(row, i);
            row.decimals = decimalsForFactor(signal.description.factor());
            row.table = tables.value(name);
        }
    }
    const int rowCount = int(m_rows.size());
    m_detailsWidget->setMinimumHeight(kRowHeight * rowCount);
    m_maxH = kRowHeight * rowCount + 45;

    if (m_mode == EditMode) {
        installWheelGuard();
        composeFrame();
    }
}

// On a busy bus the display's frame text changes with nearly every frame. A label of fixed
// size takes a new text without laying out this widget and the table around it again,
// which would repaint the table a second time on each display pass.
void SDbcSigWidget::setFrameText(const QString& text)
{
    if (m_mode == DisplayMode)
        fitFrameLabel(text);
    m_frameLabel->setText(text);
}

// Sized for the widest text of the same length, so that measuring is needed only when the
// length or the font changes.
void SDbcSigWidget::fitFrameLabel(const QString& text)
{
    if (text.size() == m_fittedLength && m_frameLabel->font() == m_frameLabelFont)
        return;
    m_frameLabelFont = m_frameLabel->font();
    m_fittedLength = int(text.size());
    const QFontMetrics metrics(m_frameLabelFont);
    QChar widestDigit = QLatin1Char('0');
    for (const QChar digit : QStringLiteral("0123456789abcdefABCDEF"))
        if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widestDigit))
            widestDigit = digit;
    QString widest = text;
    for (QChar& c : widest)
        if (c != QLatin1Char(' '))
            c = widestDigit;
    const QMargins margins = m_frameLabel->contentsMargins();
    m_frameLabel->setFixedSize(
        metrics.horizontalAdvance(widest) + margins.left() + margins.right() + 2 * m_frameLabel->margin(), kRowHeight);
}

void SDbcSigWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange && m_mode == DisplayMode) {
        m_fittedLength = -1;
        fitFrameLabel(m_frameLabel->text());
    }
}

void SDbcSigWidget::addLabels(SignalRow& row, int gridRow, const DbcSignal& signal, bool withRange)
{
    auto* nameLabel = new QLabel(signal.description.name(), m_detailsWidget);
    nameLabel->setMinimumHeight(kRowHeight);
    nameLabel->setToolTip(toolTipText(signal.description));
    m_grid->addWidget(nameLabel, gridRow, 0);
    row.widgets.append(nameLabel);
    if (!withRange)
        return;
    auto* range =
        new QLabel(rangeText(signal.description, signalRange(signal.description, signal.layout)), m_detailsWidget);
    range->setMinimumHeight(kRowHeight);
    m_grid->addWidget(range, gridRow, 2);
    row.widgets.append(range);
}

void SDbcSigWidget::addEditControl(SignalRow& row, int gridRow, const DbcSignal& signal,
                                   const QCanDbcFileParser::ValueDescriptions* table)
{
    const SignalLayout layout = signal.layout;
    QWidget* control = nullptr;
    if (table) {
        // Items carry their key, so that entries sharing one text still pack their own key.
        auto* combo = new QComboBox(m_detailsWidget);
        QList<quint32> keys = table->keys();
        std::sort(keys.begin(), keys.end(),
                  [&](quint32 a, quint32 b) { return rawValueOfKey(layout, a) < rawValueOfKey(layout, b); });
        for (quint32 key : keys)
            combo->addItem(table->value(key), key);
        row.pack = [combo, layout](uchar* frame) {
            if (combo->currentIndex() >= 0)
                packRawValue(layout, rawValueOfKey(layout, combo->currentData().toUInt()), frame);
        };
        connect(combo, &QComboBox::currentIndexChanged, this, &SDbcSigWidget::composeFrame);
        control = combo;
    } else {
        const QCanSignalDescription& description = signal.description;
        const SignalRange range = signalRange(description, layout);
        const int decimals = decimalsForFactor(description.factor());
        if (decimals == 0 && fitsInt(range.minimum) && fitsInt(range.maximum)) {
            auto* spin = new QSpinBox(m_detailsWidget);
            spin->setRange(int(range.minimum), int(range.maximum));
            spin->setSingleStep(fitsInt(description.factor()) ? int(description.factor()) : 1);
            spin->setValue(int(range.minimum));
            row.pack = [spin, layout](uchar* frame) { packSignalValue(layout, spin->value(), frame); };
            connect(spin, &QSpinBox::valueChanged, this, &SDbcSigWidget::composeFrame);
            control = spin;
        } else {
            // Also for whole-number ranges beyond int, which a QSpinBox cannot hold.
            auto* spin = new QDoubleSpinBox(m_detailsWidget);
            spin->setRange(range.minimum, range.maximum);
            spin->setSingleStep(description.factor());
            spin->setDecimals(decimals);
            spin->setValue(range.minimum);
            row.pack = [spin, layout](uchar* frame) { packSignalValue(layout, spin->value(), frame); };
            connect(spin, &QDoubleSpinBox::valueChanged, this, &SDbcSigWidget::composeFrame);
            control = spin;
        }
    }
    control->setMinimumHeight(kRowHeight);
    m_grid->addWidget(control, gridRow, 1);
    row.widgets.append(control);
}

void SDbcSigWidget::addDisplayField(SignalRow& row, int gridRow)
{
    auto* field = new QLabel(QStringLiteral(" "), m_detailsWidget);
    field->setMinimumHeight(kRowHeight);
    field->setStyleSheet(kValueFieldStyle);
    m_grid->addWidget(field, gridRow, 1);
    row.field = field;
    row.shown = field->text();
    row.widgets.append(field);
}

void SDbcSigWidget::composeFrame()
{
    std::array<uchar, kMaxFrameBytes> frame{};
    m_presence.compose(frame.data(), m_present, [&](int index) { m_rows[size_t(index)].pack(frame.data()); });
    showCarriedRows();
    setFrameText(frameTextOf(frame.data()));
    if (m_sendOnChangeBox->isChecked())
        emit sigDataChange();
}

void SDbcSigWidget::showCarriedRows()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        for (QWidget* widget : std::as_const(m_rows[i].widgets)) {
            if (widget->isEnabled() != m_present[i])
                widget->setEnabled(m_present[i]);
        }
    }
}

QString SDbcSigWidget::frameTextOf(const uchar* frame) const
{
    return bytesToHexText(QByteArray(reinterpret_cast<const char*>(frame), m_frameBytes), m_frameBytes).trimmed();
}

// The shown bytes, zero-filled to the message's frame length.
void SDbcSigWidget::currentFrame(uchar* frame) const
{
    const QByteArray bytes = hexTextToBytes(frameText());
    std::memset(frame, 0, size_t(m_frameBytes));
    std::memcpy(frame, bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), m_frameBytes)));
}

void SDbcSigWidget::installWheelGuard()
{
    const auto controls = m_detailsWidget->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control)) {
            control->installEventFilter(this);
            control->setFocusPolicy(Qt::StrongFocus);
        }
    }
}

QString SDbcSigWidget::frameText() const
{
    return m_frameLabel->text();
}

QString SDbcSigWidget::packSignal(const QCanSignalDescription& signal, double physical) const
{
    std::array<uchar, kMaxFrameBytes> frame{};
    currentFrame(frame.data());
    packSignalValue(signalLayout(signal, m_frameBytes), physical, frame.data());
    return frameTextOf(frame.data());
}

void SDbcSigWidget::showFrameData(const QByteArray& bytes)
{
    // A classic message's text has its eight bytes, a CAN FD message's every byte it got.
    const QString text = bytesToHexText(bytes, m_canFd ? kMaxFrameBytes : kClassicFrameBytes);
    if (text != m_frameLabel->text())
        setFrameText(text);
    if (m_mode == EditMode) {
        if (m_sendOnChangeBox->isChecked())
            emit sigDataChange();
        return;
    }
    m_frame.fill(0);
    std::memcpy(m_frame.data(), bytes.constData(), size_t(std::min<qsizetype>(bytes.size(), kMaxFrameBytes)));
    m_presence.evaluate(m_frame.data(), m_present);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        SignalRow& row = m_rows[i];
        double raw = 0;
        QString shown;
        if (m_present[i] && unpackRawValue(row.layout, m_frame.data(), &raw)) {
            quint32 key = 0;
            const auto entry = row.table.isEmpty() || !valueTableKey(row.layout, raw, &key) ? row.table.constEnd()
                                                                                            : row.table.constFind(key);
            shown = entry != row.table.constEnd() ? *entry : shownValue(row.layout.physical(raw), row.decimals);
        }
        // Unchanged values leave the label alone: no repaint, no relayout.
        if (shown != row.shown) {
            row.shown = shown;
            row.field->setText(shown);
        }
    }
    showCarriedRows();
}

void SDbcSigWidget::toggleDetails()
{
    if (m_expanded) {
        m_showHideButton->setIcon(m_expandIcon);
        m_detailsWidget->hide();
        emit showHideBtnClick(30);
        m_expanded = false;
    } else {
        m_showHideButton->setIcon(m_collapseIcon);
        m_detailsWidget->show();
        emit showHideBtnClick(m_maxH);
        m_expanded = true;
    }
}

bool SDbcSigWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || !(qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control)))
        return QWidget::eventFilter(watched, event);
    if (control->hasFocus()) {
        event->accept();
        return false;
    }
    // Ignored, so the wheel goes on to the view around the rows.
    event->ignore();
    return true;
}
