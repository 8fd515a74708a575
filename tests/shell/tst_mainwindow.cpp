#include "canbench/look/messageboxes.h"
#include "canbench/panel/cantool.h"
#include "canbench/shell/mainwindow.h"
#include "canbench/windows/scantracingw.h"
#include "canbench/windows/statisticswindow.h"
#include "tests/support/virtualbus.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowAndStatusBar();
    void menusInOrder();
    void helpBoxes();
    void receivedRowsReachTheRecordWindow();
    void busFramesReachTheStatisticsWindow();
    void closingEndsTheProgramWithAuxiliaryWindowsOpen();

private:
    static QAction* menuEntry(MainWindow& window, const QString& menu, const QString& entry);
    VirtualBus m_bus;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_bus.setUp());
}

QAction* TestMainWindow::menuEntry(MainWindow& window, const QString& menu, const QString& entry)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->text() == menu && top->menu())
            for (QAction* action : top->menu()->actions())
                if (action->text() == entry)
                    return action;
    return nullptr;
}

void TestMainWindow::windowAndStatusBar()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("车载CAN总线调试工具"));
    QCOMPARE(window.size(), QSize(800, 800));
    const QSize screen = QGuiApplication::primaryScreen()->size();
    QCOMPARE(window.pos(), QPoint(std::max(0, (screen.width() - 1020) / 2), std::max(0, (screen.height() - 900) / 2)));
    QVERIFY(window.findChild<CANTool*>());

    window.setVersionText("v1.2.3");
    QStringList texts;
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains("v1.2.3"));
    auto* maker = window.findChild<QLabel*>("makerLink");
    QVERIFY(maker && maker->openExternalLinks());
    QVERIFY(maker->text().contains(MainWindow::kMakerAddress));

    // The clock is empty for the first second, then shows hh:mm:ss.
    QLabel* clock = nullptr;
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
        if (label != maker && label->text().isEmpty())
            clock = label;
    QVERIFY(clock);
    QTRY_VERIFY_WITH_TIMEOUT(QTime::fromString(clock->text(), "hh:mm:ss").isValid(), 2500);
}

void TestMainWindow::menusInOrder()
{
    MainWindow window;
    QStringList menus;
    for (QAction* top : window.menuBar()->actions())
        menus << top->text();
    QCOMPARE(menus, (QStringList{"工具", "记录", "帮助"}));

    QAction* multiSend = menuEntry(window, "工具", "CAN多发");
    QAction* dbc = menuEntry(window, "工具", "DBC");
    QVERIFY(multiSend && dbc);
    QVERIFY(!multiSend->isEnabled() && !dbc->isEnabled());
    QVERIFY(menuEntry(window, "记录", "记录窗口")->isEnabled());

    auto* open = window.canTool()->findChild<QPushButton*>("btn_openDevice");
    open->click();
    QVERIFY(window.canTool()->isDeviceOpen());
    QVERIFY(multiSend->isEnabled() && dbc->isEnabled());
    multiSend->trigger();
    dbc->trigger();
    window.canTool()->findChild<QPushButton*>("btn_closeDevice")->click();
    QVERIFY(!multiSend->isEnabled() && !dbc->isEnabled());

    int visibleAuxiliary = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != &window && top->isVisible())
            ++visibleAuxiliary;
    QCOMPARE(visibleAuxiliary, 2);  // still open after the device closed
}

void TestMainWindow::helpBoxes()
{
    MainWindow window;
    window.setAboutText("版本：1.0\n修改人：me\n出品方：canbench");
    QStringList shown;
    setMessageBoxPresenter([&shown](const MessageBoxRequest& request) {
        shown << request.title + "|" + request.text;
        return QMessageBox::Ok;
    });
    menuEntry(window, "帮助", "关于")->trigger();
    menuEntry(window, "帮助", "使用说明")->trigger();
    setMessageBoxPresenter({});
    QCOMPARE(shown,
             (QStringList{"关于|版本：1.0\n修改人：me\n出品方：canbench",
                          "使用说明|请查看目录中的车载CAN总线调试工具使用说明文件。"}));
}

void TestMainWindow::receivedRowsReachTheRecordWindow()
{
    MainWindow window;
    SCANTracingW* tracing = window.tracingWindow();
    menuEntry(window, "记录", "记录窗口")->trigger();
    QVERIFY(tracing->isVisible());
    for (QAction* action : tracing->findChild<QToolBar*>()->actions())
        if (action->text() == "start")
            action->trigger();

    ZCAN_Receive_Data frame{};
    frame.canId = 0x7DF;
    frame.dataLen = 1;
    window.canTool()->onRecvCanData({frame, frame}, 1);
    const QAbstractItemModel* table = tracing->findChild<QTableView*>("tabW_tracing")->model();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->index(1, 0).data().toString(), QStringLiteral("2"));
    QCOMPARE(table->index(1, 5).data().toString(), QStringLiteral("0x7df"));
}

// Counted from the start, shown or not; the panel's counter reset empties them, and an
// opened device brings its bit rates.
void TestMainWindow::busFramesReachTheStatisticsWindow()
{
    MainWindow window;
    StatisticsWindow* statistics = window.statisticsWindow();
    ZCAN_Receive_Data frame{};
    frame.canId = 0x7DF;
    frame.dataLen = 1;
    window.canTool()->onRecvCanData({frame, frame, frame}, 1);
    QCOMPARE(statistics->statistics().rows().size(), size_t(1));
    QCOMPARE(statistics->statistics().rows().front().count, quint64(3));
    QCOMPARE(int(statistics->statistics().rows().front().key.channel), 1);

    menuEntry(window, "工具", "统计")->trigger();
    QVERIFY(statistics->isVisible());
    QCOMPARE(statistics->findChild<QTableView*>()->model()->rowCount(), 1);
    window.canTool()->findChild<QPushButton*>("Btn_counterReset")->click();
    QVERIFY(statistics->statistics().rows().empty());
    QCOMPARE(statistics->findChild<QTableView*>()->model()->rowCount(), 0);

    window.canTool()->findChild<QComboBox*>("cBox_baudRate")->setCurrentText("250Kbps");
    window.canTool()->findChild<QPushButton*>("btn_openDevice")->click();
    QVERIFY(window.canTool()->isDeviceOpen());
    QCOMPARE(statistics->statistics().bitRates().nominal, qint64(250000));
    window.canTool()->findChild<QPushButton*>("btn_closeDevice")->click();
}

void TestMainWindow::closingEndsTheProgramWithAuxiliaryWindowsOpen()
{
    MainWindow window;
    window.show();
    menuEntry(window, "记录", "记录窗口")->trigger();
    window.canTool()->findChild<QPushButton*>("btn_openDevice")->click();
    menuEntry(window, "工具", "DBC")->trigger();
    menuEntry(window, "工具", "CAN多发")->trigger();

    QTimer::singleShot(0, &window, &QWidget::close);
    QTimer failsafe;
    bool timedOut = false;
    connect(&failsafe, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    failsafe.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!timedOut);
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
