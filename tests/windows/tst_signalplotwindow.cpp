/*
 * Exercises SignalPlotWindow against a small DBC that initTestCase parses once and that each new
 * window receives through onChangeDBC. Frames come from driveFrames as shared vectors passed to
 * onBusFrames. The checks read the sampler's traces, the time axis, the canvas and the exported
 * files. Tests that need wheel, mouse or paint events show the window first and wait until it is
 * exposed.
 */
#include "canbench/dbc/candbc.h"
#include "canbench/windows/plotcanvas.h"
#include "canbench/windows/signalplotwindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

// Message 256 carries Speed (16 bits, factor 0.1) and Gear (4 bits with texts for 0 to 3), and
// message 512 carries Fuel, giving three signals to list.
const QByteArray kDatabase = R"(VERSION ""

BU_: Ecu

BO_ 256 Drive: 8 Ecu
 SG_ Speed : 0|16@1+ (0.1,0) [0|500] "km/h" Ecu
 SG_ Gear : 16|4@1+ (1,0) [0|3] "" Ecu

BO_ 512 Body: 8 Ecu
 SG_ Fuel : 0|8@1+ (0.5,0) [0|100] "%" Ecu

VAL_ 256 Gear 0 "P" 1 "R" 2 "N" 3 "D" ;
)";

constexpr qint64 kSecond = 1000000;
// Fixed base time in microseconds; frame i is at kStart plus i tenths of a second.
constexpr qint64 kStart = 1700000000 * kSecond;

// Speed i km/h and gear i / 10 % 4, one frame every 100 ms from kStart.
BusFrames driveFrames(int first, int count)
{
    auto frames = std::make_shared<std::vector<CanDisplayFrame>>();
    for (int i = first; i < first + count; ++i) {
        CanDisplayFrame frame{};
        frame.identifier = 256;
        frame.protocol = FrameProtocol::Can;
        frame.length = 8;
        // Raw speed i * 10 spread little-endian over two bytes, so the 0.1 factor yields i: for i
        // = 49, raw 490 reads as 49.
        frame.data[0] = uint8_t((i * 10) & 0xFF);
        frame.data[1] = uint8_t((i * 10) >> 8);
        // Gear changes every ten frames and cycles through 0 to 3.
        frame.data[2] = uint8_t(i / 10 % 4);
        frame.timeUs = kStart + i * kSecond / 10;
        frames->push_back(frame);
    }
    return frames;
}

} // namespace

class TestSignalPlotWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void searchAndPickSignals();
    void liveFramesMoveTheView();
    void zoomPanAndPause();
    void exportTheVisibleRange();
    void repaintsAreLimited();
    void capacityIsChosen();

private:
    CanDBC m_dbc;
    std::unique_ptr<SignalPlotWindow> m_window;
};

void TestSignalPlotWindow::initTestCase()
{
    // Loaded once and kept as a member, because every window holds a pointer to it through
    // onChangeDBC.
    m_dbc.setEncoding(QStringLiteral("Utf-8"));
    QVERIFY(m_dbc.loadBytes(kDatabase));
}

void TestSignalPlotWindow::init()
{
    m_window = std::make_unique<SignalPlotWindow>();
    m_window->onChangeDBC(&m_dbc);
}

void TestSignalPlotWindow::cleanup()
{
    m_window.reset();
}

void TestSignalPlotWindow::searchAndPickSignals()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("信号曲线"));
    auto* list = m_window->findChild<QListWidget*>("list_signals");
    QCOMPARE(list->count(), 3);
    // The filter ignores case: GEAR leaves only Drive.Gear visible.
    m_window->findChild<QLineEdit*>("lEdit_signalSearch")->setText("GEAR");
    QStringList visible;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            visible << list->item(i)->text();
    QCOMPARE(visible, QStringList{"Drive.Gear"});
    // Row 1 is the signal that the plotted list then shows, Drive.Gear.
    list->setCurrentRow(1);
    m_window->findChild<QPushButton*>("btn_addSignal")->click();
    m_window->findChild<QPushButton*>("btn_addSignal")->click(); // once only
    auto* plotted = m_window->findChild<QListWidget*>("list_plotted");
    QCOMPARE(plotted->count(), 1);
    QCOMPARE(plotted->item(0)->text(), QStringLiteral("Drive.Gear"));
    // The gear trace, which has value texts, is drawn as steps.
    QVERIFY(m_window->sampler().trace(0).isStep());

    QVERIFY(m_window->addSignal(512, "Fuel"));
    plotted->setCurrentRow(0);
    // Removing plotted row 0 drops Gear and leaves only Fuel.
    m_window->findChild<QPushButton*>("btn_removeSignal")->click();
    QCOMPARE(plotted->count(), 1);
    QCOMPARE(plotted->item(0)->text(), QStringLiteral("Body.Fuel"));
}

// The view ends at the newest sample while it follows; times read from the first frame.
void TestSignalPlotWindow::liveFramesMoveTheView()
{
    QVERIFY(m_window->addSignal(256, "Speed"));
    m_window->onBusFrames(driveFrames(0, 50));
    // The canvas origin is the first frame's time, so plotted times count from frame 0.
    QCOMPARE(m_window->canvas()->origin(), kStart);
    // The axis ends at frame 49, 4.9 s after the start, and the second batch moves it to frame 59.
    QCOMPARE(m_window->timeAxis().toUs(), kStart + 49 * kSecond / 10);
    QCOMPARE(m_window->sampler().trace(0).samples.size(), 50);
    m_window->onBusFrames(driveFrames(50, 10));
    QCOMPARE(m_window->timeAxis().toUs(), kStart + 59 * kSecond / 10);
}

// The wheel zooms around the mouse; a drag pans and pauses, so new frames leave the view
// where it is; resuming jumps to the newest.
void TestSignalPlotWindow::zoomPanAndPause()
{
    QVERIFY(m_window->addSignal(256, "Speed"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->onBusFrames(driveFrames(0, 200));
    PlotCanvas* canvas = m_window->canvas();
    const qint64 span = m_window->timeAxis().spanUs();
    const QPointF middle = canvas->plotArea().center();
    // One notch upward (120 units) at the centre of the plot.
    QWheelEvent wheel(middle, canvas->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    // One notch scales the visible span by 0.8, and zooming does not pause.
    QCOMPARE(m_window->timeAxis().spanUs(), qint64(std::llround(span * 0.8)));
    QVERIFY(!m_window->isPaused());

    const qint64 end = m_window->timeAxis().toUs();
    // A 100-pixel drag to the right shows earlier times and pauses the window.
    QTest::mousePress(canvas, Qt::LeftButton, {}, middle.toPoint());
    QTest::mouseMove(canvas, middle.toPoint() + QPoint(100, 0));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, middle.toPoint() + QPoint(100, 0));
    QVERIFY(m_window->isPaused());
    QVERIFY(m_window->timeAxis().toUs() < end);
    QCOMPARE(m_window->findChild<QPushButton*>("btn_pause")->text(), QStringLiteral("继续"));
    const qint64 held = m_window->timeAxis().toUs();
    m_window->onBusFrames(driveFrames(200, 20));
    // While paused, new frames leave the view end where it was.
    QCOMPARE(m_window->timeAxis().toUs(), held);
    // The mouse over the plot has set a cursor time.
    QVERIFY(canvas->cursorTime().has_value());

    m_window->findChild<QPushButton*>("btn_pause")->click();
    QVERIFY(!m_window->isPaused());
    // Resuming jumps to the newest frame, number 219.
    QCOMPARE(m_window->timeAxis().toUs(), kStart + 219 * kSecond / 10);
}

// The last second of 60 frames: ten samples per signal, times from the first frame, the
// gear's texts beside its values.
void TestSignalPlotWindow::exportTheVisibleRange()
{
    QVERIFY(m_window->addSignal(256, "Speed"));
    QVERIFY(m_window->addSignal(256, "Gear"));
    m_window->onBusFrames(driveFrames(0, 60));
    // Paused so the view stays at frame 59 when the span is set to one second.
    m_window->setPaused(true);
    m_window->resize(900, 500);
    QTemporaryDir dir;
    m_window->setTimeSpan(kSecond);
    QVERIFY(m_window->exportCsv(dir.filePath("plot.csv")));
    QFile csv(dir.filePath("plot.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
    // A header plus 11 lines per signal: samples 49 to 59, at 4.9 s to 5.9 s, all fall within the
    // span.
    QCOMPARE(lines.size(), 1 + 2 * 11);
    QCOMPARE(lines[0], QStringLiteral("信号,时间(s),值,文本"));
    QCOMPARE(lines[1], QStringLiteral("Drive.Speed,4.900000,49,"));
    QCOMPARE(lines[11], QStringLiteral("Drive.Speed,5.900000,59,"));
    // Gear is 49 / 10 % 4 = 0 at 4.9 s and 59 / 10 % 4 = 1 at 5.9 s, each with its text beside it.
    QCOMPARE(lines[12], QStringLiteral("Drive.Gear,4.900000,0,P"));
    QCOMPARE(lines[22], QStringLiteral("Drive.Gear,5.900000,1,R"));

    QVERIFY(m_window->exportPng(dir.filePath("plot.png")));
    const QImage image(dir.filePath("plot.png"));
    // The PNG is in device pixels: the canvas size times its pixel ratio.
    QCOMPARE(image.size(), m_window->canvas()->size() * m_window->canvas()->devicePixelRatio());
}

// However often frames come, the canvas repaints at most once per interval.
void TestSignalPlotWindow::repaintsAreLimited()
{
    QVERIFY(m_window->addSignal(256, "Speed"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Lets the paints from showing the window finish before paintCount is sampled.
    QTest::qWait(50);
    const int before = m_window->canvas()->paintCount();
    QElapsedTimer elapsed;
    elapsed.start();
    int batch = 0;
    // Roughly 300 ms of single-frame batches, with events processed after each one so the repaint
    // timer can run.
    while (elapsed.elapsed() < 300) {
        m_window->onBusFrames(driveFrames(batch++, 1));
        QCoreApplication::processEvents();
    }
    const int paints = m_window->canvas()->paintCount() - before;
    QVERIFY(batch > 20);
    // Allows two paints beyond one per interval, for a paint at each end of the loop.
    QVERIFY2(paints >= 1 && paints <= int(elapsed.elapsed() / PlotCanvas::kRepaintIntervalMs) + 2,
             qPrintable(QString::number(paints)));
}

void TestSignalPlotWindow::capacityIsChosen()
{
    QVERIFY(m_window->addSignal(256, "Speed"));
    m_window->findChild<QSpinBox*>("spin_capacity")->setValue(1000);
    // 1500 frames against a capacity of 1000, so frames 0 to 499 are dropped.
    m_window->onBusFrames(driveFrames(0, 1500));
    QCOMPARE(m_window->sampler().trace(0).samples.size(), 1000);
    // The oldest sample kept is frame 500, whose raw speed 5000 reads as 500.0.
    QCOMPARE(m_window->sampler().trace(0).samples[0].value, 500.0);
}

QTEST_MAIN(TestSignalPlotWindow)
#include "tst_signalplotwindow.moc"
