#pragma once
// The statistics window "统计": every identifier of the bus with its count, periods, jitter
// and rate, and the current and peak load of each channel. Frames are taken as they come;
// the table and the labels are refreshed a few times a second while the window is shown.

#include "canbench/busstats/framestats.h"
#include "canbench/frames/framemetatypes.h"
#include "canbench/windows/statisticsmodel.h"

#include <QWidget>

#include <map>

class QLabel;
class QHBoxLayout;
class QSortFilterProxyModel;
class QTableView;
class QTimer;

class StatisticsWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRefreshIntervalMs = 250;

    explicit StatisticsWindow(QWidget* parent = nullptr);

    const FrameStatistics& statistics() const { return m_statistics; }
    // Shows what was taken so far; the timer calls it while the window is shown.
    void refresh();

public slots:
    void onBusFrames(const BusFrames& frames);
    // The rates the device was opened with; the load starts afresh.
    void setBitRates(const BusBitRates& rates);
    void reset();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshLoadLabels();

    FrameStatistics m_statistics;
    StatisticsModel m_model;
    QSortFilterProxyModel* m_sorted = nullptr;
    QTableView* m_table = nullptr;
    QHBoxLayout* m_loadRow = nullptr;
    std::map<int, QLabel*> m_loadLabels; // by channel
    QTimer* m_refreshTimer = nullptr;
};
