/*
 * Feeds StatisticsWindow frame batches through onBusFrames and calls refresh before reading its
 * table model and its per-channel load labels. Frame times are set relative to frameClockNowUs, so
 * the window sees them as recent. The column helper turns one model column into display texts, so
 * a whole column is compared at once.
 */
#include "canbench/frames/framerow.h"
#include "canbench/frames/frametime.h"
#include "canbench/windows/statisticswindow.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QTableView>
#include <QTest>

namespace {

// Microseconds per millisecond, the unit of frame times.
constexpr qint64 kMs = 1000;

// A classic 8-byte CAN frame; channel 0 is shown as CAN1.
CanDisplayFrame frame(quint32 identifier, int channel, qint64 timeUs, bool extended = false)
{
    CanDisplayFrame frame{};
    frame.identifier = identifier;
    frame.channel = uint8_t(channel);
    frame.extended = extended;
    frame.length = 8;
    frame.protocol = FrameProtocol::Can;
    frame.timeUs = timeUs;
    return frame;
}

} // namespace

class TestStatisticsWindow : public QObject {
    Q_OBJECT

private slots:
    void framesShowAsSortableRows();
    void loadLabelsPerChannel();
    void resetEmptiesTableAndLabels();

private:
    static QStringList column(const QAbstractItemModel* model, int column);
};

QStringList TestStatisticsWindow::column(const QAbstractItemModel* model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// 0x0A5 every 10 ms on CAN1, 0x1F0 at 20 and 30 ms gaps on CAN2, one extended frame.
// Sorted by identifier at first; by count when its header is clicked, numbers not texts.
void TestStatisticsWindow::framesShowAsSortableRows()
{
    StatisticsWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("统计"));
    // Frames start 2 s before now, so all of them fall before the current time.
    const qint64 start = frameClockNowUs() - 2000 * kMs;
    auto frames = std::make_shared<std::vector<CanDisplayFrame>>();
    for (int i = 0; i < 12; ++i)
        frames->push_back(frame(0x0A5, 0, start + i * 10 * kMs));
    // Gaps of 20 ms and 30 ms give a mean of 25, a minimum of 20, a maximum of 30 and a jitter of
    // 5.
    frames->push_back(frame(0x1F0, 1, start + 1 * kMs));
    frames->push_back(frame(0x1F0, 1, start + 21 * kMs));
    frames->push_back(frame(0x1F0, 1, start + 51 * kMs));
    // The same identifier as an extended frame forms its own row, shown with eight hex digits; a
    // single frame leaves its period cells empty.
    frames->push_back(frame(0x1F0, 1, start + 52 * kMs, true));
    // Frames are handed over in time order, the 0x1F0 frames mixed in among the 0x0A5 frames.
    std::stable_sort(frames->begin(), frames->end(),
                     [](const CanDisplayFrame& a, const CanDisplayFrame& b) { return a.timeUs < b.timeUs; });
    window.onBusFrames(frames);
    window.refresh();

    const QAbstractItemModel* model = window.findChild<QTableView*>()->model();
    QStringList headers;
    for (int section = 0; section < model->columnCount(); ++section)
        headers << model->headerData(section, Qt::Horizontal).toString();
    QCOMPARE(headers,
             (QStringList{"通道", "帧ID", "帧数", "平均周期(ms)", "最小周期(ms)", "最大周期(ms)", "抖动(ms)",
                          "最后时间", "长度", "帧率(帧/秒)"}));
    QCOMPARE(column(model, StatisticsModel::ColumnIdentifier), (QStringList{"0xa5", "0x1f0", "0x000001f0"}));
    QCOMPARE(column(model, StatisticsModel::ColumnChannel), (QStringList{"CAN1", "CAN2", "CAN2"}));
    QCOMPARE(column(model, StatisticsModel::ColumnCount), (QStringList{"12", "3", "1"}));
    QCOMPARE(column(model, StatisticsModel::ColumnMeanPeriod), (QStringList{"10.000", "25.000", ""}));
    QCOMPARE(column(model, StatisticsModel::ColumnMinPeriod), (QStringList{"10.000", "20.000", ""}));
    QCOMPARE(column(model, StatisticsModel::ColumnMaxPeriod), (QStringList{"10.000", "30.000", ""}));
    QCOMPARE(column(model, StatisticsModel::ColumnJitter), (QStringList{"0.000", "5.000", ""}));
    // The last 0x0A5 frame, number 11, is at 110 ms.
    QCOMPARE(model->index(0, StatisticsModel::ColumnLastSeen).data().toString(), frameTimeText(start + 110 * kMs));
    QCOMPARE(model->index(0, StatisticsModel::ColumnRate).data().toString(),
             QString::number(window.statistics().rows().front().framesPerSecond));

    window.findChild<QTableView*>()->sortByColumn(StatisticsModel::ColumnCount, Qt::DescendingOrder);
    QCOMPARE(column(model, StatisticsModel::ColumnCount), (QStringList{"12", "3", "1"}));
    // Ascending order gives 1, 3, 12; sorting the texts would put 12 before 3.
    window.findChild<QTableView*>()->sortByColumn(StatisticsModel::ColumnCount, Qt::AscendingOrder);
    QCOMPARE(column(model, StatisticsModel::ColumnCount), (QStringList{"1", "3", "12"}));

    // Later frames update the rows in place and add new ones.
    window.onBusFrames(std::make_shared<std::vector<CanDisplayFrame>>(
        std::vector<CanDisplayFrame>{frame(0x0A5, 0, start + 120 * kMs), frame(0x7DF, 0, start + 121 * kMs)}));
    window.refresh();
    // The ascending sort is kept: the new 0x7DF row and the extended row both count 1, and 0x0A5
    // rises to 13.
    QCOMPARE(column(model, StatisticsModel::ColumnCount), (QStringList{"1", "1", "3", "13"}));
}

// Empty classic frames (106 us at 500 kbit/s) every 212 us for a second on CAN2: 50 %.
void TestStatisticsWindow::loadLabelsPerChannel()
{
    StatisticsWindow window;
    window.setBitRates({500000, 2000000});
    // The start of the whole second 3 s before now, so the busy second is over by the time of
    // refresh.
    const qint64 second = (frameClockNowUs() / 1000000 - 3) * 1000000;
    auto frames = std::make_shared<std::vector<CanDisplayFrame>>();
    // Frames end every 212 us through the second: 1000000 / 212 gives 4716 frames.
    for (qint64 end = second + 212; end <= second + 1000000; end += 212) {
        frames->push_back(frame(0x000, 1, end));
        frames->back().length = 0;
    }
    window.onBusFrames(frames);
    window.refresh();
    // Channel 0 got no frames, so no CAN1 label exists.
    QVERIFY(!window.findChild<QLabel*>("lab_load1"));
    auto* label = window.findChild<QLabel*>("lab_load2");
    QVERIFY(label);
    // 4716 frames of 106 us in the second, and quiet since.
    QCOMPARE(label->text(), QStringLiteral("CAN2 负载：0.0% 峰值：%1%").arg(4716 * 106 / 1e4, 0, 'f', 1));
}

void TestStatisticsWindow::resetEmptiesTableAndLabels()
{
    StatisticsWindow window;
    window.onBusFrames(std::make_shared<std::vector<CanDisplayFrame>>(
        std::vector<CanDisplayFrame>{frame(0x100, 0, frameClockNowUs()), frame(0x101, 1, frameClockNowUs())}));
    window.refresh();
    QCOMPARE(window.findChild<QTableView*>()->model()->rowCount(), 2);
    QVERIFY(window.findChild<QLabel*>("lab_load1") && window.findChild<QLabel*>("lab_load2"));
    // reset removes every row and both load labels.
    window.reset();
    QCOMPARE(window.findChild<QTableView*>()->model()->rowCount(), 0);
    QVERIFY(!window.findChild<QLabel*>("lab_load1") && !window.findChild<QLabel*>("lab_load2"));
    // Counting starts again from 1 after the reset.
    window.onBusFrames(std::make_shared<std::vector<CanDisplayFrame>>(
        std::vector<CanDisplayFrame>{frame(0x100, 0, frameClockNowUs())}));
    window.refresh();
    QCOMPARE(column(window.findChild<QTableView*>()->model(), StatisticsModel::ColumnCount), QStringList{"1"});
}

QTEST_MAIN(TestStatisticsWindow)
#include "tst_statisticswindow.moc"
