#include "tests/support/virtualbus.h"

#include "busbridge/canbusbridge.h"
#include "tvusbcan/emulator/emulatedadapter.h"

#include <QCanBus>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTest>

bool VirtualBus::setUp()
{
    QLoggingCategory::setFilterRules(QStringLiteral("qt.canbus.plugins.virtualcan.info=false"));
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return false;
    const quint16 port = probe.serverPort();
    probe.close();
    for (int i = 0; i < 2; ++i)
        m_interfaces[i] = QStringLiteral("tcp://127.0.0.1:%1/can%2").arg(port).arg(i);
    qputenv("CANBENCH_CANBUS", ("virtualcan:" + m_interfaces[0] + "," + m_interfaces[1]).toUtf8());
    qunsetenv("CANBENCH_WCAN1_LOOP");
    tvusb::emulatedAdapter().reset();

    // The bus server runs in the first device that connects: let it be the bridge's, whose
    // thread keeps serving while the test's thread waits.
    canbus::CanBusBridge& bridge = canbus::CanBusBridge::instance();
    const int channel = bridge.create(0);
    if (!channel || !bridge.connect(channel))
        return false;
    bridge.destroy(channel);
    return true;
}

std::unique_ptr<QCanBusDevice> VirtualBus::peer(int index) const
{
    std::unique_ptr<QCanBusDevice> device(
        QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), m_interfaces[index]));
    if (!device)
        return nullptr;
    device->setConfigurationParameter(QCanBusDevice::CanFdKey, QVariant(true));
    device->connectDevice();
    if (!QTest::qWaitFor([&] { return device->state() == QCanBusDevice::ConnectedState; }, 5000))
        return nullptr;
    return device;
}
