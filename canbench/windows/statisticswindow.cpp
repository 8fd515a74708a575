#include "canbench/windows/statisticswindow.h"

#include "canbench/frames/frametime.h"
#include "canbench/look/stylesheets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The panel hands frames over once per display pass, so the newest frames are up to a
// pass or two old when they arrive: windows are closed this far behind the clock, or
// their last frames would fall into windows already over.
constexpr int64_t kArrivalLagUs = 500000;

} // namespace

StatisticsWindow::StatisticsWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(tr("统计"));
    setStyleSheet(QStringLiteral("background-color:#ecf6f9"));
    resize(1050, 500);

    auto* layout = new QVBoxLayout(this);
    m_loadRow = new QHBoxLayout;
    m_loadRow->addStretch();
    layout->addLayout(m_loadRow);

    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(&m_model);
    m_sorted->setSortRole(StatisticsModel::SortRole);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableView_statistics"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(StatisticsModel::ColumnIdentifier, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(m_table);

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshIntervalMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &StatisticsWindow::refresh);

    applyLabelLook(this);
    applyTableLook(this);
}

void StatisticsWindow::onBusFrames(const BusFrames& frames)
{
    if (frames)
        m_statistics.addFrames(*frames);
}

void StatisticsWindow::setBitRates(const BusBitRates& rates)
{
    m_statistics.setBitRates(rates);
    refreshLoadLabels();
}

void StatisticsWindow::reset()
{
    m_statistics.reset();
    refresh();
}

void StatisticsWindow::refresh()
{
    m_statistics.advanceTo(frameClockNowUs() - kArrivalLagUs);
    m_model.refresh(m_statistics.rows());
    refreshLoadLabels();
}

void StatisticsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
    m_refreshTimer->start();
}

void StatisticsWindow::hideEvent(QHideEvent* event)
{
    m_refreshTimer->stop();
    QWidget::hideEvent(event);
}

// A label per channel seen since the reset, in channel order.
void StatisticsWindow::refreshLoadLabels()
{
    const std::vector<int> channels = m_statistics.channels();
    for (auto it = m_loadLabels.begin(); it != m_loadLabels.end();) {
        if (m_statistics.load(it->first)) {
            ++it;
            continue;
        }
        delete it->second;
        it = m_loadLabels.erase(it);
    }
    for (int channel : channels) {
        QLabel*& label = m_loadLabels[channel];
        if (!label) {
            label = new QLabel(this);
            label->setObjectName(QStringLiteral("lab_load%1").arg(channel + 1));
            label->setStyleSheet(styleLabel);
            const int position = int(std::distance(m_loadLabels.begin(), m_loadLabels.find(channel)));
            m_loadRow->insertWidget(position, label);
        }
        const BusLoadMeter* load = m_statistics.load(channel);
        label->setText(tr("CAN%1 负载：%2% 峰值：%3%")
                           .arg(channel + 1)
                           .arg(load->currentPercent(), 0, 'f', 1)
                           .arg(load->peakPercent(), 0, 'f', 1));
    }
}
