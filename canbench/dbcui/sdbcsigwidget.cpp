#include "canbench/dbcui/sdbcsigwidget.h"

#include "canbench/dbc/candbc.h"
#include "canbench/frames/frametext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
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
        return QStringLiteral("unsigned integer");
    case QtCanBus::DataFormat::SignedInteger:
        return QStringLiteral("signed integer");
    case QtCanBus::DataFormat::Float:
        return QStringLiteral("float");
    default:
        return QStringLiteral("N");
    }
}

QString toolTipText(const QCanSignalDescription& signal)
{
    const QStringList lines = {
        QStringLiteral("数据类型：") + formatText(signal.dataFormat()),
        QStringLiteral("协议类型：")
            + (signal.dataEndian() == QSysInfo::LittleEndian ? QStringLiteral("Intel") : QStringLiteral("Motorola")),
        QStringLiteral("起始位：") + QString::number(signal.startBit()),
        QStringLiteral("位长度：") + QString::number(signal.bitLength()),
        QStringLiteral("分辨率：") + QString::number(signal.factor(), 'g', 6),
        QStringLiteral("偏移量：") + QString::number(signal.offset(), 'g', 6),
        QStringLiteral("描述：") + signal.comment(),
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

QString packedText(const uchar* frame)
{
    return bytesToHexText(QByteArray(reinterpret_cast<const char*>(frame), 8), 8).trimmed();
}

// Eight frame bytes from any byte array: missing bytes are zero, extra ones ignored.
void copyFrameBytes(const QByteArray& bytes, uchar* frame)
{
    std::memset(frame, 0, 8);
    std::memcpy(frame, bytes.constData(), std::min<qsizetype>(bytes.size(), 8));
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
    topLine->addWidget(m_frameLabel);
    if (m_mode == EditMode) {
        m_sendOnChangeBox = new QCheckBox(this);
        m_refreshButton = new QPushButton(QStringLiteral("刷新"), this);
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
    bool found = false;
    const auto tables = dbc->valueDescriptions(message.id, &found);

    int row = 0;
    for (const QString& name : message.signalOrder) {
        const DbcSignal& signal = *message.signalMap.constFind(name);
        if (m_mode == EditMode) {
            const auto table = tables.constFind(name);
            const bool useTable = found && table != tables.constEnd() && tableFitsRange(*table, signal);
            addLabels(row, signal, !useTable);
            addEditControl(row, signal, useTable ? &*table : nullptr);
        } else {
            addLabels(row, signal, true);
            addDisplayField(row, signal.description);
        }
        ++row;
    }
    m_detailsWidget->setMinimumHeight(kRowHeight * row);
    m_maxH = kRowHeight * row + 45;

    if (m_mode == EditMode) {
        installWheelGuard();
        return;
    }
    for (auto it = message.signalMap.cbegin(); it != message.signalMap.cend(); ++it) {
        QLabel* label = m_valueLabels.value(it.key());
        if (!label)
            continue;
        DisplayRow display;
        display.layout = it->layout;
        display.decimals = decimalsForFactor(it->description.factor());
        display.table = tables.value(it.key());
        display.label = label;
        display.shown = label->text();
        m_displayRows.push_back(std::move(display));
    }
}

void SDbcSigWidget::addLabels(int row, const DbcSignal& signal, bool withRange)
{
    auto* nameLabel = new QLabel(signal.description.name(), m_detailsWidget);
    nameLabel->setMinimumHeight(kRowHeight);
    nameLabel->setToolTip(toolTipText(signal.description));
    m_grid->addWidget(nameLabel, row, 0);
    if (!withRange)
        return;
    auto* range =
        new QLabel(rangeText(signal.description, signalRange(signal.description, signal.layout)), m_detailsWidget);
    range->setMinimumHeight(kRowHeight);
    m_grid->addWidget(range, row, 2);
}

void SDbcSigWidget::addEditControl(int row, const DbcSignal& signal, const QCanDbcFileParser::ValueDescriptions* table)
{
    const SignalLayout layout = signal.layout;
    if (table) {
        // Items carry their key, so that entries sharing one text still pack their own key.
        auto* combo = new QComboBox(m_detailsWidget);
        combo->setMinimumHeight(kRowHeight);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, combo, layout](int index) {
            if (index >= 0)
                applyRawValue(layout, rawValueOfKey(layout, combo->itemData(index).toUInt()));
        });
        QList<quint32> keys = table->keys();
        std::sort(keys.begin(), keys.end(),
                  [&](quint32 a, quint32 b) { return rawValueOfKey(layout, a) < rawValueOfKey(layout, b); });
        for (quint32 key : keys)
            combo->addItem(table->value(key), key);
        m_grid->addWidget(combo, row, 1);
        return;
    }
    const QCanSignalDescription& description = signal.description;
    const SignalRange range = signalRange(description, layout);
    const int decimals = decimalsForFactor(description.factor());
    // The bytes start with the shown value packed, also when setting the minimum does
    // not change the control's value and so emits nothing.
    QAbstractSpinBox* control = nullptr;
    if (decimals == 0 && fitsInt(range.minimum) && fitsInt(range.maximum)) {
        auto* spin = new QSpinBox(m_detailsWidget);
        spin->setRange(int(range.minimum), int(range.maximum));
        spin->setSingleStep(fitsInt(description.factor()) ? int(description.factor()) : 1);
        connect(spin, &QSpinBox::valueChanged, this, [this, layout](int value) { applyPhysicalValue(layout, value); });
        const int before = spin->value();
        spin->setValue(int(range.minimum));
        if (spin->value() == before)
            applyPhysicalValue(layout, before);
        control = spin;
    } else {
        // Also for whole-number ranges beyond int, which a QSpinBox cannot hold.
        auto* spin = new QDoubleSpinBox(m_detailsWidget);
        spin->setRange(range.minimum, range.maximum);
        spin->setSingleStep(description.factor());
        spin->setDecimals(decimals);
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                [this, layout](double value) { applyPhysicalValue(layout, value); });
        const double before = spin->value();
        spin->setValue(range.minimum);
        if (spin->value() == before)
            applyPhysicalValue(layout, before);
        control = spin;
    }
    control->setMinimumHeight(kRowHeight);
    m_grid->addWidget(control, row, 1);
}

void SDbcSigWidget::addDisplayField(int row, const QCanSignalDescription& signal)
{
    auto* field = new QLabel(QStringLiteral(" "), m_detailsWidget);
    field->setMinimumHeight(kRowHeight);
    field->setStyleSheet(kValueFieldStyle);
    m_grid->addWidget(field, row, 1);
    m_valueLabels.insert(signal.name(), field);
}

void SDbcSigWidget::applyPhysicalValue(const SignalLayout& layout, double physical)
{
    uchar frame[8];
    currentFrame(frame);
    packSignalValue(layout, physical, frame);
    showPackedFrame(frame);
}

void SDbcSigWidget::applyRawValue(const SignalLayout& layout, double raw)
{
    uchar frame[8];
    currentFrame(frame);
    packRawValue(layout, raw, frame);
    showPackedFrame(frame);
}

void SDbcSigWidget::currentFrame(uchar* frame) const
{
    copyFrameBytes(hexTextToBytes(frameText()), frame);
}

void SDbcSigWidget::showPackedFrame(const uchar* frame)
{
    m_frameLabel->setText(packedText(frame));
    if (m_sendOnChangeBox->isChecked())
        emit sigDataChange();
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
    uchar frame[8];
    currentFrame(frame);
    packSignalValue(signalLayout(signal), physical, frame);
    return packedText(frame);
}

void SDbcSigWidget::showFrameData(const QByteArray& bytes)
{
    const QString text = bytesToHexText(bytes, 8);
    if (text != m_frameLabel->text())
        m_frameLabel->setText(text);
    if (m_mode == EditMode && m_sendOnChangeBox->isChecked())
        emit sigDataChange();
    if (m_displayRows.empty())
        return;
    uchar frame[8];
    copyFrameBytes(bytes, frame);
    for (DisplayRow& row : m_displayRows) {
        double raw = 0;
        QString shown;
        if (unpackRawValue(row.layout, frame, &raw)) {
            quint32 key = 0;
            const auto entry = row.table.isEmpty() || !valueTableKey(row.layout, raw, &key) ? row.table.constEnd()
                                                                                            : row.table.constFind(key);
            shown = entry != row.table.constEnd() ? *entry : shownValue(row.layout.physical(raw), row.decimals);
        }
        // Unchanged values leave the label alone: no repaint, no relayout.
        if (shown != row.shown) {
            row.shown = shown;
            row.label->setText(shown);
        }
    }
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
