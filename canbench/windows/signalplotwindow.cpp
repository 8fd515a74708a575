#include "canbench/windows/signalplotwindow.h"

#include "canbench/dbc/candbc.h"
#include "canbench/look/messageboxes.h"
#include "canbench/look/stylesheets.h"
#include "canbench/windows/plotcanvas.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int kMessageIdRole = Qt::UserRole;
constexpr int kSignalNameRole = Qt::UserRole + 1;

// A CSV field, quoted where it holds a separator, a quote or a line break.
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString traceName(const PlotTrace& trace)
{
    return trace.messageName + QLatin1Char('.') + trace.signalName;
}

} // namespace

SignalPlotWindow::SignalPlotWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(tr("信号曲线"));
    resize(1100, 650);
    m_canvas = new PlotCanvas(m_sampler, m_axis, this);
    m_canvas->setObjectName(QStringLiteral("plotCanvas"));
    connect(m_canvas, &PlotCanvas::panned, this, [this] { setPaused(true); });

    auto* right = new QVBoxLayout;
    right->addWidget(buildControls());
    right->addWidget(m_canvas, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(buildPicker());
    layout->addLayout(right, 1);

    applyFormWindowLook(this);
}

QWidget* SignalPlotWindow::buildPicker()
{
    auto* picker = new QWidget(this);
    picker->setFixedWidth(260);
    auto* layout = new QVBoxLayout(picker);
    layout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(picker);
    m_search->setObjectName(QStringLiteral("lEdit_signalSearch"));
    m_search->setPlaceholderText(tr("按名称搜索信号"));
    connect(m_search, &QLineEdit::textChanged, this, &SignalPlotWindow::filterSignalList);
    m_signalList = new QListWidget(picker);
    m_signalList->setObjectName(QStringLiteral("list_signals"));
    connect(m_signalList, &QListWidget::itemDoubleClicked, this, &SignalPlotWindow::addChosenSignal);
    auto* addButton = new QPushButton(tr("添加曲线"), picker);
    addButton->setObjectName(QStringLiteral("btn_addSignal"));
    connect(addButton, &QPushButton::clicked, this, &SignalPlotWindow::addChosenSignal);

    m_plottedList = new QListWidget(picker);
    m_plottedList->setObjectName(QStringLiteral("list_plotted"));
    m_plottedList->setMaximumHeight(160);
    auto* removeButton = new QPushButton(tr("移除曲线"), picker);
    removeButton->setObjectName(QStringLiteral("btn_removeSignal"));
    connect(removeButton, &QPushButton::clicked, this, [this] { removeSignal(m_plottedList->currentRow()); });

    layout->addWidget(new QLabel(tr("数据库信号："), picker));
    layout->addWidget(m_search);
    layout->addWidget(m_signalList, 1);
    layout->addWidget(addButton);
    layout->addWidget(new QLabel(tr("已显示的曲线："), picker));
    layout->addWidget(m_plottedList);
    layout->addWidget(removeButton);
    return picker;
}

QWidget* SignalPlotWindow::buildControls()
{
    auto* controls = new QWidget(this);
    auto* layout = new QHBoxLayout(controls);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pauseButton = new QPushButton(tr("暂停"), controls);
    m_pauseButton->setObjectName(QStringLiteral("btn_pause"));
    m_pauseButton->setCheckable(true);
    connect(m_pauseButton, &QPushButton::toggled, this, &SignalPlotWindow::setPaused);
    auto* clearButton = new QPushButton(tr("清空曲线"), controls);
    connect(clearButton, &QPushButton::clicked, this, &SignalPlotWindow::clearSamples);
    auto* pngButton = new QPushButton(tr("导出图片"), controls);
    connect(pngButton, &QPushButton::clicked, this, [this] { askAndExport(QStringLiteral("*.png"), true); });
    auto* csvButton = new QPushButton(tr("导出CSV"), controls);
    connect(csvButton, &QPushButton::clicked, this, [this] { askAndExport(QStringLiteral("*.csv"), false); });

    m_capacity = new QSpinBox(controls);
    m_capacity->setObjectName(QStringLiteral("spin_capacity"));
    m_capacity->setRange(1000, 10000000);
    m_capacity->setSingleStep(10000);
    m_capacity->setValue(m_sampler.capacity());
    m_capacity->setKeyboardTracking(false);
    connect(m_capacity, &QSpinBox::valueChanged, this, [this](int capacity) {
        m_sampler.setCapacity(capacity);
        m_canvas->markDirty();
    });

    for (QPushButton* button : {m_pauseButton, clearButton, pngButton, csvButton})
        layout->addWidget(button);
    layout->addStretch();
    layout->addWidget(new QLabel(tr("每条曲线点数："), controls));
    layout->addWidget(m_capacity);
    return controls;
}

bool SignalPlotWindow::addSignal(quint32 messageId, const QString& signalName)
{
    if (!m_dbc || !m_sampler.add(*m_dbc, messageId, signalName))
        return false;
    refreshPlottedList();
    return true;
}

void SignalPlotWindow::removeSignal(int index)
{
    if (index < 0 || index >= m_sampler.traceCount())
        return;
    m_sampler.remove(index);
    refreshPlottedList();
}

void SignalPlotWindow::setPaused(bool paused)
{
    m_axis.setFollowing(!paused);
    m_pauseButton->setChecked(paused);
    m_pauseButton->setText(paused ? tr("继续") : tr("暂停"));
    m_canvas->markDirty();
}

void SignalPlotWindow::setTimeSpan(int64_t spanUs)
{
    m_axis.setSpan(spanUs);
    m_canvas->markDirty();
}

bool SignalPlotWindow::isPaused() const
{
    return !m_axis.following();
}

void SignalPlotWindow::onBusFrames(const BusFrames& frames)
{
    if (!frames || !m_sampler.addFrames(*frames))
        return;
    int64_t newest = 0;
    m_sampler.newestTime(&newest);
    if (!m_originSet) {
        m_canvas->setOrigin(frames->front().timeUs);
        m_originSet = true;
    }
    m_axis.setNewest(newest);
    m_canvas->markDirty();
}

void SignalPlotWindow::onChangeDBC(CanDBC* dbc)
{
    m_dbc = dbc;
    if (dbc)
        m_sampler.rebind(*dbc);
    fillSignalList();
    refreshPlottedList();
}

void SignalPlotWindow::fillSignalList()
{
    m_signalList->clear();
    for (int i = 0; m_dbc && i < m_dbc->messageCount(); ++i) {
        const DbcMessage& message = m_dbc->message(i);
        for (const QString& name : message.signalOrder) {
            auto* item = new QListWidgetItem(message.description.name() + QLatin1Char('.') + name, m_signalList);
            item->setData(kMessageIdRole, message.id);
            item->setData(kSignalNameRole, name);
        }
    }
    filterSignalList(m_search->text());
}

void SignalPlotWindow::filterSignalList(const QString& text)
{
    for (int i = 0; i < m_signalList->count(); ++i) {
        QListWidgetItem* item = m_signalList->item(i);
        item->setHidden(!item->text().contains(text, Qt::CaseInsensitive));
    }
}

void SignalPlotWindow::refreshPlottedList()
{
    m_plottedList->clear();
    for (int i = 0; i < m_sampler.traceCount(); ++i)
        m_plottedList->addItem(traceName(m_sampler.trace(i)));
    m_canvas->markDirty();
}

void SignalPlotWindow::addChosenSignal()
{
    const QListWidgetItem* item = m_signalList->currentItem();
    if (!item || item->isHidden())
        return;
    const quint32 id = item->data(kMessageIdRole).toUInt();
    const QString name = item->data(kSignalNameRole).toString();
    if (m_sampler.indexOf(id, name) < 0 && !addSignal(id, name))
        showWarning(this, tr("警告"), tr("信号 %1 无法解码，不能显示曲线。").arg(item->text()));
}

void SignalPlotWindow::clearSamples()
{
    m_sampler.clearSamples();
    m_originSet = false;
    m_canvas->markDirty();
}

bool SignalPlotWindow::exportPng(const QString& path)
{
    return m_canvas->grab().save(path, "PNG");
}

// One line per sample in view: the signal, its time in seconds from the plot's origin, the
// value and its value-table text.
bool SignalPlotWindow::exportCsv(const QString& path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // Saved files keep their Chinese header in every language, as the saved traces do.
    QString text = QStringLiteral("信号,时间(s),值,文本\n");
    for (int t = 0; t < m_sampler.traceCount(); ++t) {
        const PlotTrace& trace = m_sampler.trace(t);
        const QString name = csvField(traceName(trace));
        const int end = trace.samples.lowerBound(m_axis.toUs() + 1);
        for (int i = trace.samples.lowerBound(m_axis.fromUs()); i < end; ++i) {
            const PlotSample& sample = trace.samples[i];
            text += name + QLatin1Char(',') + QString::number(double(sample.timeUs - m_canvas->origin()) / 1e6, 'f', 6)
                + QLatin1Char(',') + QString::number(sample.value, 'g', 15) + QLatin1Char(',')
                + csvField(trace.tableText(sample.value)) + QLatin1Char('\n');
        }
    }
    file.write(text.toUtf8());
    return file.commit();
}

void SignalPlotWindow::askAndExport(const QString& filter, bool picture)
{
    const QString path = QFileDialog::getSaveFileName(this, tr("导出"), QString(), filter);
    if (path.isEmpty())
        return;
    if (!(picture ? exportPng(path) : exportCsv(path)))
        showWarning(this, tr("警告"), tr("导出失败：%1").arg(path));
}
