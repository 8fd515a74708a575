// One contract over the vendor-library seam, run against the recording fake that the device
// and sending tests use and against the Qt CAN bus implementation the workbench runs on
// off Windows: the answers the backend relies on are the same, so the fake cannot drift.

#include "canbench/device/vendorcanlibrary.h"
#include "tests/device/recordingvendorlibrary.h"
#include "tests/support/virtualbus.h"

#include <QTest>

#include <memory>

class TestVendorContract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void canFdDevice_data();
    void canFdDevice();
    void classicDevice_data();
    void classicDevice();

private:
    void addImplementations();
    VendorCanLibrary& library(const QString& implementation);

    VirtualBus m_bus;
    std::unique_ptr<RecordingVendorLibrary> m_fake;
};

namespace {

constexpr uint32_t kDeviceIndex = 0;

CanTransmitData classicRecord()
{
    CanTransmitData record{};
    record.canId = 0x123;
    record.dataLen = 2;
    record.data[0] = 0xCA;
    record.data[1] = 0xFE;
    return record;
}

CanFdTransmitData fdRecord()
{
    CanFdTransmitData record{};
    record.canId = 0x456;
    record.dataLen = 12;
    record.fdFlags = 1;
    return record;
}

VCI_CAN_OBJ classicObject()
{
    VCI_CAN_OBJ frame{};
    frame.ID = 0x321;
    frame.DataLen = 1;
    return frame;
}

} // namespace

void TestVendorContract::initTestCase()
{
    QVERIFY(m_bus.setUp());
}

void TestVendorContract::addImplementations()
{
    QTest::addColumn<QString>("implementation");
    QTest::newRow("recording fake") << QStringLiteral("fake");
    QTest::newRow("Qt CAN bus") << QStringLiteral("bus");
}

VendorCanLibrary& TestVendorContract::library(const QString& implementation)
{
    m_fake.reset();
    if (implementation == QLatin1String("bus"))
        return platformVendorCanLibrary();
    m_fake = std::make_unique<RecordingVendorLibrary>();
    return *m_fake;
}

void TestVendorContract::canFdDevice_data()
{
    addImplementations();
}

// Open, configure both channels through the property interface, start, send classic and FD
// records, find nothing waiting on a quiet bus, close; afterwards the channels send nothing
// and the device opens again.
void TestVendorContract::canFdDevice()
{
    QFETCH(QString, implementation);
    VendorCanLibrary& vendor = library(implementation);

    const CanHandle device = vendor.fdOpenDevice(kCanFdDeviceType, kDeviceIndex, 0);
    QVERIFY(device != 0);
    QCOMPARE(vendor.fdOpenDevice(kCanFdDeviceType, kDeviceIndex, 0), CanHandle(0));
    const CanHandle property = vendor.fdGetProperty(device);
    QVERIFY(property != 0);
    CanHandle channels[2] = {};
    for (uint32_t channel = 0; channel < 2; ++channel) {
        const QByteArray prefix = QByteArray::number(channel) + '/';
        QCOMPARE(vendor.fdSetProperty(property, prefix + "canfd_standard", "0"), 1);
        QCOMPARE(vendor.fdSetProperty(property, prefix + "canfd_abit_baud_rate", "500000"), 1);
        QCOMPARE(vendor.fdSetProperty(property, prefix + "canfd_dbit_baud_rate", "2000000"), 1);
        CanFdChannelConfig config{};
        config.type = 1;
        channels[channel] = vendor.fdInitChannel(device, channel, &config);
        QVERIFY(channels[channel] != 0);
    }
    vendor.fdReleaseProperty(property);
    QVERIFY(channels[0] != channels[1]);

    for (const CanHandle channel : channels) {
        QCOMPARE(vendor.fdStartChannel(channel), 1u);
        const CanTransmitData classic[2] = {classicRecord(), classicRecord()};
        QCOMPARE(vendor.fdTransmit(channel, classic, 2), 2u);
        const CanFdTransmitData fd = fdRecord();
        QCOMPARE(vendor.fdTransmitFd(channel, &fd, 1), 1u);
        ZCAN_ReceiveFD_Data received[4];
        QCOMPARE(vendor.fdReceiveFd(channel, received, 4, 0), 0u);
        QCOMPARE(vendor.fdPendingFrames(channel, PendingKind::Classic), 0u);
    }

    vendor.fdCloseDevice(device);
    const CanTransmitData classic = classicRecord();
    QCOMPARE(vendor.fdTransmit(channels[0], &classic, 1), 0u);
    const CanHandle reopened = vendor.fdOpenDevice(kCanFdDeviceType, kDeviceIndex, 0);
    QVERIFY(reopened != 0);
    vendor.fdCloseDevice(reopened);
}

void TestVendorContract::classicDevice_data()
{
    addImplementations();
}

// The same for the classic library, whose calls name the channel by device type, device
// index and CAN index: each call answers 1 when done, receive finds nothing on a quiet bus,
// and after the close nothing is sent and a second close is refused.
void TestVendorContract::classicDevice()
{
    QFETCH(QString, implementation);
    VendorCanLibrary& vendor = library(implementation);

    QCOMPARE(vendor.openDevice(kUsbCan2DeviceType, kDeviceIndex, 0), 1u);
    QCOMPARE(vendor.openDevice(kUsbCan2DeviceType, kDeviceIndex, 0), 0u);
    for (uint32_t can = 0; can < 2; ++can) {
        VCI_INIT_CONFIG config{};
        config.AccMask = 0xFFFFFFFF;
        config.Timing0 = 0x00;
        config.Timing1 = 0x1C;
        QCOMPARE(vendor.initCan(kUsbCan2DeviceType, kDeviceIndex, can, &config), 1u);
        QCOMPARE(vendor.startCan(kUsbCan2DeviceType, kDeviceIndex, can), 1u);
        const VCI_CAN_OBJ frames[3] = {classicObject(), classicObject(), classicObject()};
        QCOMPARE(vendor.transmit(kUsbCan2DeviceType, kDeviceIndex, can, frames, 3), 3u);
        VCI_CAN_OBJ received[4];
        QCOMPARE(vendor.receive(kUsbCan2DeviceType, kDeviceIndex, can, received, 4, 0), 0);
        QCOMPARE(vendor.resetCan(kUsbCan2DeviceType, kDeviceIndex, can), 1u);
    }

    QCOMPARE(vendor.closeDevice(kUsbCan2DeviceType, kDeviceIndex), 1u);
    const VCI_CAN_OBJ frame = classicObject();
    QCOMPARE(vendor.transmit(kUsbCan2DeviceType, kDeviceIndex, 0, &frame, 1), 0u);
    VCI_CAN_OBJ received[4];
    QVERIFY(vendor.receive(kUsbCan2DeviceType, kDeviceIndex, 0, received, 4, 0) <= 0);
    QCOMPARE(vendor.closeDevice(kUsbCan2DeviceType, kDeviceIndex), 0u);
}

QTEST_GUILESS_MAIN(TestVendorContract)
#include "tst_vendorcontract.moc"
