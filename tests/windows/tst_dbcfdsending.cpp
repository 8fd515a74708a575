#include "canbench/dbcui/sdbcsigwidget.h"
#include "dbcworkspacetest.h"
#include "openadapter.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

// The DBC workspace on the CAN FD family: CAN FD messages go out as CAN FD frames.
class TestDbcFdSending : public DbcWorkspaceTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void rowsSendTheirMessagesFormat_data();
    void rowsSendTheirMessagesFormat();

private:
    OpenAdapter m_adapter;
    std::unique_ptr<QCanBusDevice> m_can0;
};

void TestDbcFdSending::initTestCase()
{
    QVERIFY(m_adapter.open(CanDeviceType::CanFd));
    m_can0 = m_adapter.listener(0);
    QVERIFY(m_can0);
}

void TestDbcFdSending::cleanupTestCase()
{
    m_adapter.close();
}

void TestDbcFdSending::init()
{
    setUpWindow();
}

void TestDbcFdSending::cleanup()
{
    tearDownWindow();
    OpenAdapter::settle({m_can0.get()});
}

void TestDbcFdSending::rowsSendTheirMessagesFormat_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<uint>("id");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("fd");
    QTest::addColumn<bool>("bitRateSwitch");
    QTest::addColumn<QByteArray>("payload");

    // Voltage 12.3 V is raw 123 in bytes 18-19; Flags 0xab in byte 11.
    QByteArray battery(20, 0);
    battery[18] = 0x7b;
    QByteArray status(12, 0);
    status[11] = char(0xab);
    QTest::newRow("classic") << 0 << 0x100u << false << false << false << QByteArray::fromHex("0900000000000000");
    QTest::newRow("CAN FD, bit rate switched") << 1 << 0x400u << false << true << true << battery;
    QTest::newRow("CAN FD, extended, not switched") << 2 << 0x800u << true << true << false << status;
}

void TestDbcFdSending::rowsSendTheirMessagesFormat()
{
    QFETCH(int, index);
    QFETCH(uint, id);
    QFETCH(bool, extended);
    QFETCH(bool, fd);
    QFETCH(bool, bitRateSwitch);
    QFETCH(QByteArray, payload);

    openFdWorkspace();
    m_window->addMessageRow(index);
    auto* editor = cell<SDbcSigWidget>(0, 6);
    if (auto* spin = editor->findChild<QSpinBox*>())
        spin->setValue(index == 0 ? 9 : 0xab);
    else
        editor->findChild<QDoubleSpinBox*>()->setValue(12.3);
    cell<QPushButton>(0, 10)->click();

    const QList<QCanBusFrame> frames = waitForFrames(*m_can0, 1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames[0].frameId(), id);
    QCOMPARE(frames[0].hasExtendedFrameFormat(), extended);
    QCOMPARE(frames[0].hasFlexibleDataRateFormat(), fd);
    QCOMPARE(frames[0].hasBitrateSwitch(), bitRateSwitch);
    QCOMPARE(frames[0].payload(), payload);
    QVERIFY(m_boxes.isEmpty());
}

QTEST_MAIN(TestDbcFdSending)
#include "tst_dbcfdsending.moc"
