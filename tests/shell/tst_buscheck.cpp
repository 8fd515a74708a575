#include "busbridge/canbusbridge.h"
#include "canbench/look/messageboxes.h"
#include "canbench/panel/cantool.h"
#include "canbench/shell/buscheck.h"
#include "canbench/shell/mainwindow.h"
#include "tests/support/virtualbus.h"

#include <QCanBusFrame>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestBusCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void outcome_data();
    void outcome();

private:
    VirtualBus m_bus;
};

void TestBusCheck::initTestCase()
{
    QVERIFY(m_bus.setUp());
}

void TestBusCheck::cleanup()
{
    canbus::CanBusBridge::instance().failAt(canbus::CanBusBridge::Call::None);
    setMessageBoxPresenter({});
}

void TestBusCheck::outcome_data()
{
    QTest::addColumn<bool>("traffic");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("report"); // a pattern

    QTest::newRow("frames on the bus") << true << true << 0 << "bus check: [1-9][0-9]* frames received";
    QTest::newRow("quiet bus") << false << true << 1 << "bus check: no frame received within 0\\.5 s";
    QTest::newRow("no device") << true << false << 1 << "bus check: the device did not open";
}

void TestBusCheck::outcome()
{
    QFETCH(bool, traffic);
    QFETCH(bool, opens);
    QFETCH(int, exitCode);
    QFETCH(QString, report);
    QStringList warnings;
    setMessageBoxPresenter([&warnings](const MessageBoxRequest& request) {
        warnings << request.text;
        return QMessageBox::Ok;
    });
    if (!opens)
        canbus::CanBusBridge::instance().failAt(canbus::CanBusBridge::Call::Connect);
    std::unique_ptr<QCanBusDevice> peer = m_bus.peer(0);
    QVERIFY(peer);
    QTimer sender;
    connect(&sender, &QTimer::timeout, [&peer] { peer->writeFrame(QCanBusFrame(0x123, "\x01\x02")); });
    if (traffic)
        sender.start(20);

    MainWindow window;
    BusCheck check(window.canTool(), 500ms);
    QSignalSpy finished(&check, &BusCheck::finished);
    check.start();

    QVERIFY(finished.wait(5000));
    QTest::qWait(600);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toInt(), exitCode);
    QVERIFY2(QRegularExpression("^" + report + "$").match(finished[0][1].toString()).hasMatch(),
             qPrintable(finished[0][1].toString()));
    QCOMPARE(window.canTool()->isDeviceOpen(), opens);
    QCOMPARE(warnings.size(), opens ? 0 : 1);
}

QTEST_MAIN(TestBusCheck)
#include "tst_buscheck.moc"
