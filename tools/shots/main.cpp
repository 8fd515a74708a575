// canbench-shots DIR: starts the workbench, opens the adapter on the virtual bus, lets
// traffic arrive and writes a PNG of each window into DIR. For reviewers without a screen
// (./dev shot DIR runs it offscreen beside the traffic generator). The language is chosen
// as the workbench chooses it; CANBENCH_LANG=en gives the English windows.

#include "canbench/frames/framemetatypes.h"
#include "canbench/panel/cantool.h"
#include "canbench/panel/scanfilterwidget.h"
#include "canbench/shell/mainwindow.h"
#include "canbench/windows/candbcwidget.h"
#include "canbench/windows/canmswidget.h"
#include "canbench/windows/plotcanvas.h"
#include "canbench/windows/replaywindow.h"
#include "canbench/windows/scantracingw.h"
#include "canbench/windows/signalplotwindow.h"
#include "canbench/windows/statisticswindow.h"
#include "canbench/windows/tracelogwindow.h"
#include "common/language/uilanguage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget* window, const QDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    const bool ok = window->grab().save(path);
    QTextStream(stdout) << (ok ? "wrote " : "could not write ") << path << "\n";
    return ok;
}

const char kShotDbc[] = R"(VERSION ""
BU_: Engine Gateway
BO_ 256 EngineData: 8 Engine
 SG_ VehicleSpeed : 0|16@1+ (0.01,0) [0|250] "km/h" Gateway
 SG_ Gear : 16|4@1+ (1,0) [0|15] "" Gateway
BO_ 512 ClusterInfo: 8 Gateway
 SG_ Odometer : 7|24@0+ (1,0) [0|16777215] "km" Engine
CM_ BO_ 256 "engine values";
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 65535;
BA_ "GenMsgCycleTime" BO_ 256 100;
VAL_ 256 Gear 0 "P" 1 "R" 2 "N" 3 "D" ;
)";

// The DBC workspace with two message rows, the first expanded and sending, and the
// multi-frame sender with two rows, the second sending.
bool saveTableWindows(const QDir& dir)
{
    QTemporaryDir temp;
    QSaveFile file(temp.filePath(QStringLiteral("shot.dbc")));
    if (!file.open(QIODevice::WriteOnly) || file.write(kShotDbc) < 0 || !file.commit())
        return false;
    CanDBCWidget dbcWindow;
    dbcWindow.setFileChooser([&](QWidget*) { return file.fileName(); });
    dbcWindow.findChild<QAction*>(QStringLiteral("action_openFile"))->trigger();
    dbcWindow.addMessageRow(0);
    dbcWindow.addMessageRow(1);
    dbcWindow.setWindowState(Qt::WindowNoState);
    dbcWindow.resize(1280, 500);
    dbcWindow.show();
    auto* table = dbcWindow.findChild<QTableWidget*>(QStringLiteral("msg_view"));
    qobject_cast<QPushButton*>(table->cellWidget(0, 9))->click();
    for (QPushButton* button : table->cellWidget(0, 6)->findChildren<QPushButton*>())
        if (button->text().isEmpty())
            button->click();

    CanMSWidget msWindow;
    auto* add = msWindow.findChild<QPushButton*>(QStringLiteral("btn_addRow"));
    add->click();
    add->click();
    msWindow.show();
    auto* view = msWindow.findChild<QTableView*>(QStringLiteral("tableView"));
    view->model()->setData(view->model()->index(1, 0), QStringLiteral("18daf110"));
    qobject_cast<QPushButton*>(view->indexWidget(view->model()->index(1, 4)))->click();
    wait(500);

    const bool ok = save(&dbcWindow, dir, QStringLiteral("dbc-workspace.png"));
    return save(&msWindow, dir, QStringLiteral("multi-frame-sender.png")) && ok;
}

// The statistics of the live traffic, and a plot of demo vehicle signals (the demo DBC
// loaded in the DBC window) with the cursor three quarters along. The CAN FD family, which
// stamps every frame and receives the CAN FD message too.
bool saveBusWindows(MainWindow& window, const QDir& dir)
{
    CANTool* panel = window.canTool();
    panel->findChild<QPushButton*>(QStringLiteral("btn_closeDevice"))->click();
    panel->findChild<QComboBox*>(QStringLiteral("cBox_deviceType"))->setCurrentText(QStringLiteral("CAN FD"));
    panel->findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();
    panel->findChild<QPushButton*>(QStringLiteral("Btn_counterReset"))->click();
    CanDBCWidget* dbcWindow = window.dbcWidget();
    dbcWindow->setFileChooser([](QWidget*) { return QStringLiteral(":/traffic/demo.dbc"); });
    dbcWindow->findChild<QAction*>(QStringLiteral("action_openFile"))->trigger();
    SignalPlotWindow* plot = window.plotWindow();
    const std::pair<quint32, const char*> picked[] = {
        {0x0A5, "EngineSpeed"}, {0x1F0, "VehicleSpeed"}, {0x1F0, "Gear"}, {0x3C2, "OutsideTemperature"}};
    for (const auto& [id, name] : picked)
        plot->addSignal(id, QLatin1String(name));
    plot->show();
    StatisticsWindow* statistics = window.statisticsWindow();
    statistics->show();
    wait(6000);
    plot->setPaused(true);
    PlotCanvas* canvas = plot->canvas();
    canvas->setCursorTime(canvas->timeAt(canvas->plotArea().left() + canvas->plotArea().width() * 3 / 4));
    wait(200);
    const bool ok = save(statistics, dir, QStringLiteral("statistics-window.png"));
    return save(plot, dir, QStringLiteral("signal-plot.png")) && ok;
}

// Logging the traffic to a file, and a replay of a recorded trace half-way through.
bool saveTraceWindows(MainWindow& window, const QDir& dir)
{
    QTemporaryDir temp;
    QByteArray trace;
    for (int i = 0; i < 2000; ++i)
        trace += QStringLiteral("(%1.%2) can%3 %4#%5\n")
                     .arg(1700000000 + i / 200)
                     .arg((i % 200) * 5000, 6, 10, QLatin1Char('0'))
                     .arg(i % 2)
                     .arg(0x100 + i % 8, 3, 16, QLatin1Char('0'))
                     .arg(i, 8, 16, QLatin1Char('0'))
                     .toUtf8();
    QSaveFile file(temp.filePath(QStringLiteral("drive.log")));
    if (!file.open(QIODevice::WriteOnly) || file.write(trace) < 0 || !file.commit())
        return false;

    TraceLogWindow* log = window.logWindow();
    log->setLogPath(temp.filePath(QStringLiteral("bus.log")));
    log->show();
    log->startLogging();
    ReplayWindow* replay = window.replayWindow();
    replay->setTracePath(file.fileName());
    replay->show();
    replay->findChild<QPushButton*>(QStringLiteral("replayStart"))->click();
    wait(2500);
    bool ok = save(log, dir, QStringLiteral("log-window.png"));
    ok = save(replay, dir, QStringLiteral("replay-window.png")) && ok;
    replay->findChild<QPushButton*>(QStringLiteral("replayStop"))->click();
    log->stopLogging();
    return ok;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    uilanguage::setUp();
    registerFrameMetaTypes();
    const QDir dir(app.arguments().value(1, QStringLiteral(".")));

    MainWindow window;
    window.setVersionText(QStringLiteral("v") + QStringLiteral(CANBENCH_VERSION));
    window.resize(1280, 800);
    window.show();
    CANTool* panel = window.canTool();
    panel->findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();

    SCANTracingW* tracing = window.tracingWindow();
    tracing->show();
    tracing->findChild<QAction*>(QStringLiteral("action_start"))->trigger();
    wait(1500);

    bool ok = save(&window, dir, QStringLiteral("main-window.png"));
    ok = save(tracing, dir, QStringLiteral("record-window.png")) && ok;

    panel->findChild<QPushButton*>(QStringLiteral("btn_filter"))->click();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* filter = qobject_cast<SCanFilterWidget*>(top);
        if (!filter || !filter->isVisible())
            continue;
        for (const char* id : {"7df", "18daf110"}) {
            filter->findChild<QLineEdit*>(QStringLiteral("lineEdit_black"))->setText(QLatin1String(id));
            filter->findChild<QPushButton*>(QStringLiteral("btn_addblack"))->click();
        }
        filter->findChild<QLineEdit*>(QStringLiteral("lineEdit_white"))->setText(QStringLiteral("100"));
        filter->findChild<QPushButton*>(QStringLiteral("btn_addwhite"))->click();
        wait(200);
        ok = save(filter, dir, QStringLiteral("filter-dialog.png")) && ok;
        filter->hide();
    }
    ok = saveTraceWindows(window, dir) && ok;
    ok = saveTableWindows(dir) && ok;
    ok = saveBusWindows(window, dir) && ok;
    return ok ? 0 : 1;
}
