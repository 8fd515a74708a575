#include "canbench/dbcui/sdbcselectdialog.h"
#include "canbench/look/messageboxes.h"
#include "canbench/panel/cantool.h"
#include "canbench/panel/scanfilterwidget.h"
#include "canbench/shell/mainwindow.h"
#include "canbench/update/updatedialog.h"
#include "canbench/windows/candbcwidget.h"
#include "canbench/windows/canmswidget.h"
#include "canbench/windows/encodingdialog.h"
#include "canbench/windows/replaywindow.h"
#include "canbench/windows/scantracingw.h"
#include "canbench/windows/signalplotwindow.h"
#include "canbench/windows/statisticswindow.h"
#include "canbench/windows/tracelogwindow.h"
#include "common/language/uilanguage.h"
#include "tests/support/testfiles.h"
#include "tests/support/virtualbus.h"
#include "tests/support/visibletexts.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

// Every window of the workbench with the English translation: no Chinese text left in
// what it shows, while the traces it saves keep their Chinese words.
class TestEnglishWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mainWindowWithTraffic();
    void auxiliaryWindows();
    void dialogs();
    void messageBoxes();
    void savedTracesStayChinese();

private:
    static void expectEnglish(const QWidget* window);
    VirtualBus m_bus;
    std::unique_ptr<TemporaryWorkingDirectory> m_dir;
    QStringList m_boxes;
};

namespace {

const QByteArray kDbc = R"(VERSION ""
BU_: Engine Gateway
BO_ 256 EngineData: 8 Engine
 SG_ Speed : 0|16@1+ (0.01,0) [0|250] "km/h" Gateway
 SG_ Gear : 16|4@1+ (1,0) [0|15] "" Gateway
BO_ 512 Status: 4 Gateway
 SG_ Counter : 7|8@0+ (1,0) [0|255] "" Engine
CM_ BO_ 256 "engine values";
VAL_ 256 Gear 0 "P" 1 "R" 2 "N" 3 "D" ;
)";

// A received standard data frame, an extended one and a remote one.
QList<ZCAN_Receive_Data> receivedFrames()
{
    ZCAN_Receive_Data standard{};
    standard.canId = 0x7DF;
    standard.dataLen = 2;
    ZCAN_Receive_Data extended = standard;
    extended.canId = 0x18DAF110u | 0x80000000u;
    ZCAN_Receive_Data remote = standard;
    remote.canId = 0x123u | 0x40000000u;
    return {standard, extended, remote};
}

} // namespace

void TestEnglishWindows::initTestCase()
{
    QVERIFY(m_bus.setUp());
    QVERIFY(uilanguage::install(UiLanguage::English, QStringLiteral(CANBENCH_TRANSLATIONS_DIR)));
}

void TestEnglishWindows::init()
{
    m_dir = std::make_unique<TemporaryWorkingDirectory>();
    QVERIFY(m_dir->isValid());
    m_boxes.clear();
    setMessageBoxPresenter([this](const MessageBoxRequest& request) {
        m_boxes << request.title + QLatin1Char('|') + request.text;
        return QMessageBox::Ok;
    });
}

void TestEnglishWindows::cleanup()
{
    setMessageBoxPresenter({});
    m_dir.reset();
}

void TestEnglishWindows::expectEnglish(const QWidget* window)
{
    const QStringList texts = visibleTexts(window);
    QVERIFY(!texts.isEmpty());
    const QStringList chinese = chineseTexts(texts);
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QLatin1Char('\n'))));
}

// The panel open, a frame sent and frames of every kind received; the menus with their
// entries.
void TestEnglishWindows::mainWindowWithTraffic()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Vehicle CAN Bus Workbench"));
    window.setVersionText(QStringLiteral("v1.2.3"));
    window.setAboutText(QStringLiteral("Version: 1.2.3"));
    CANTool* panel = window.canTool();
    panel->findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();
    QVERIFY(panel->isDeviceOpen());
    panel->findChild<QPushButton*>(QStringLiteral("btn_sendingData"))->click();
    panel->onRecvCanData(receivedFrames(), 0);
    const QAbstractItemModel* table = panel->findChild<QTableView*>()->model();
    QTRY_VERIFY(!table->match(table->index(0, ColumnDirection), Qt::DisplayRole, QStringLiteral("Tx")).isEmpty());
    QVERIFY(!table->match(table->index(0, ColumnFormat), Qt::DisplayRole, QStringLiteral("Extended")).isEmpty());
    QVERIFY(!table->match(table->index(0, ColumnType), Qt::DisplayRole, QStringLiteral("Remote")).isEmpty());
    expectEnglish(&window);
    panel->findChild<QPushButton*>(QStringLiteral("btn_closeDevice"))->click();
    expectEnglish(&window);
    QVERIFY(m_boxes.isEmpty());
}

void TestEnglishWindows::auxiliaryWindows()
{
    MainWindow window;
    window.canTool()->findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();

    SCANTracingW* tracing = window.tracingWindow();
    tracing->findChild<QAction*>(QStringLiteral("action_start"))->trigger();
    window.canTool()->onRecvCanData(receivedFrames(), 1);
    QCOMPARE(tracing->findChild<QTableView*>()->model()->rowCount(), 3);
    expectEnglish(tracing);

    TraceLogWindow* log = window.logWindow();
    log->setLogPath(QStringLiteral("english.log"));
    QVERIFY(log->startLogging());
    expectEnglish(log);
    log->stopLogging();
    expectEnglish(log);
    ReplayWindow* replay = window.replayWindow();
    replay->setTracePath(QStringLiteral("english.log"));
    replay->findChild<QPushButton*>(QStringLiteral("replayStart"))->click();
    expectEnglish(replay);

    QVERIFY(putFile(QStringLiteral("english.dbc"), kDbc));
    CanDBCWidget dbcWindow;
    dbcWindow.setFileChooser([](QWidget*) { return QStringLiteral("english.dbc"); });
    dbcWindow.findChild<QAction*>(QStringLiteral("action_openFile"))->trigger();
    dbcWindow.addMessageRow(0);
    dbcWindow.addMessageRow(1);
    QCOMPARE(dbcWindow.findChild<QTableWidget*>(QStringLiteral("msg_view"))->rowCount(), 2);
    expectEnglish(&dbcWindow);

    CanMSWidget multiSend;
    multiSend.findChild<QPushButton*>(QStringLiteral("btn_addRow"))->click();
    expectEnglish(&multiSend);

    StatisticsWindow* statistics = window.statisticsWindow();
    statistics->refresh();
    QCOMPARE(statistics->findChild<QTableView*>()->model()->rowCount(), 3);
    expectEnglish(statistics);
    SignalPlotWindow* plot = window.plotWindow();
    plot->onChangeDBC(dbcWindow.dbc());
    QVERIFY(plot->addSignal(256, QStringLiteral("Gear")));
    plot->setPaused(true);
    expectEnglish(plot);

    window.canTool()->findChild<QPushButton*>(QStringLiteral("btn_filter"))->click();
    SCanFilterWidget* filter = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<SCanFilterWidget*>(top))
            filter = candidate;
    QVERIFY(filter);
    expectEnglish(filter);
    QVERIFY(m_boxes.isEmpty());
}

void TestEnglishWindows::dialogs()
{
    for (const UpdateRoute route : {UpdateRoute::Updater, UpdateRoute::PackageManager}) {
        UpdateDialog update(nullptr, QStringLiteral("1.0.0"), QStringLiteral("1.1.0"), false, route);
        expectEnglish(&update);
    }
    EncodingDialog encoding(QStringLiteral("Utf-8"));
    expectEnglish(&encoding);
    SDBCSelectDialog select;
    expectEnglish(&select);
}

// Message boxes are worded when shown: each in English, the help menu's too.
void TestEnglishWindows::messageBoxes()
{
    MainWindow window;
    window.setAboutText(QStringLiteral("Version: 1.2.3"));
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == QStringLiteral("Help"))
            for (QAction* entry : top->menu()->actions())
                entry->trigger();
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes.first(), QStringLiteral("About|Version: 1.2.3"));
    QVERIFY2(chineseTexts(m_boxes).isEmpty(), qPrintable(m_boxes.join(QLatin1Char('\n'))));
    m_boxes.clear();

    CANTool* panel = window.canTool();
    panel->findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();
    panel->findChild<QLineEdit*>(QStringLiteral("lEdit_sendID"))->setText(QStringLiteral("800"));
    panel->findChild<QPushButton*>(QStringLiteral("btn_sendingData"))->click();

    SCANTracingW tracing;
    QVERIFY(putFile(QStringLiteral("taken.csv"), "x"));
    QVERIFY(!tracing.saveTable(QStringLiteral("taken"), QStringLiteral(".csv")));

    QCOMPARE(m_boxes,
             (QStringList{QStringLiteral("Warning|Not sent: a standard frame ID ranges from 0 to 0x7FF!"),
                          QStringLiteral("Warning|The file already exists; not saved!")}));
}

// A saved trace is a file format: its header and words stay Chinese in every language.
void TestEnglishWindows::savedTracesStayChinese()
{
    SCANTracingW tracing;
    tracing.findChild<QAction*>(QStringLiteral("action_start"))->trigger();
    FrameRecord record;
    record.count = 1;
    record.frame.extended = true;
    tracing.onRecvRecords({record});
    QVERIFY(tracing.saveTable(QStringLiteral("trace"), QStringLiteral(".csv")));
    const QStringList lines = QString::fromUtf8(fileContent(QStringLiteral("trace.csv"))).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("计数,时间,通道,接收/发送,协议,帧ID,帧格式,帧类型,数据长度,Data,"));
    QVERIFY2(lines.value(1).contains(QStringLiteral(",接收,CAN,0x0,扩展帧,数据帧,")), qPrintable(lines.value(1)));
    const QAbstractItemModel* shown = tracing.findChild<QTableView*>()->model();
    QCOMPARE(shown->headerData(ColumnFormat, Qt::Horizontal).toString(), QStringLiteral("Format"));
    QCOMPARE(shown->index(0, ColumnFormat).data().toString(), QStringLiteral("Extended"));
}

QTEST_MAIN(TestEnglishWindows)
#include "tst_englishwindows.moc"
