// canbench-traffic: puts a realistic mix of frames on two CAN interfaces until stopped,
// so that the workbench shows live traffic without an adapter. The demo vehicle's messages
// (demo.dbc, see demotraffic.h) go to the first interface, beside frames that no database
// describes.
//
//   canbench-traffic [PLUGIN [INTERFACE1 INTERFACE2]]     (default: virtualcan can0 can1)

#include "tools/traffic/demotraffic.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct Message {
    quint32 id;
    bool extended;
    int periodMs;
    int channel;
    int length;
    enum Kind { Classic, Fd, FdSwitched, Remote } kind;
};

// About twenty messages of a vehicle network that the demo file does not describe: engine,
// chassis, body, diagnostics.
const std::vector<Message> kMessages = {
    {0x0C0, false, 10, 0, 8, Message::Classic},
    {0x0F1, false, 10, 0, 8, Message::Classic},
    {0x120, false, 20, 0, 8, Message::Classic},
    {0x1A5, false, 20, 0, 6, Message::Classic},
    {0x200, false, 50, 0, 8, Message::Classic},
    {0x2B0, false, 100, 0, 5, Message::Classic},
    {0x316, false, 100, 0, 8, Message::Classic},
    {0x3E9, false, 200, 0, 4, Message::Classic},
    {0x7DF, false, 1000, 0, 8, Message::Classic},
    {0x18FEF100, true, 100, 0, 8, Message::Classic},
    {0x0CF00400, true, 20, 0, 8, Message::Classic},
    {0x100, false, 10, 1, 8, Message::Classic},
    {0x101, false, 20, 1, 3, Message::Classic},
    {0x250, false, 50, 1, 8, Message::Classic},
    {0x3A0, false, 500, 1, 2, Message::Classic},
    {0x18DAF110, true, 200, 1, 8, Message::Classic},
    {0x520, false, 100, 1, 12, Message::Fd},
    {0x521, false, 100, 1, 64, Message::FdSwitched},
    {0x1CEBFF00, true, 250, 0, 24, Message::FdSwitched},
    {0x6F0, false, 1000, 1, 8, Message::Remote},
};

QCanBusFrame buildFrame(const Message& message, quint32 tick)
{
    QByteArray payload(message.kind == Message::Remote ? 0 : message.length, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char((tick * (i + 1) + message.id) & 0xFF);
    QCanBusFrame frame(message.id, payload);
    frame.setExtendedFrameFormat(message.extended);
    if (message.kind == Message::Remote) {
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    } else if (message.kind != Message::Classic) {
        frame.setFlexibleDataRateFormat(true);
        frame.setBitrateSwitch(message.kind == Message::FdSwitched);
    }
    return frame;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString plugin = args.value(1, QStringLiteral("virtualcan"));
    const QStringList interfaces{args.value(2, QStringLiteral("can0")), args.value(3, QStringLiteral("can1"))};
    QTextStream err(stderr);

    std::vector<std::unique_ptr<QCanBusDevice>> devices;
    for (const QString& name : interfaces) {
        QString error;
        std::unique_ptr<QCanBusDevice> device(QCanBus::instance()->createDevice(plugin, name, &error));
        if (!device) {
            err << "canbench-traffic: " << plugin << " " << name << ": " << error << "\n";
            return 1;
        }
        device->setConfigurationParameter(QCanBusDevice::CanFdKey, QVariant(true));
        if (!device->connectDevice()) {
            err << "canbench-traffic: cannot connect " << name << ": " << device->errorString() << "\n";
            return 1;
        }
        devices.push_back(std::move(device));
    }

    DemoTraffic demo;
    if (!demo.load()) {
        err << "canbench-traffic: demo.dbc: " << demo.errorString() << "\n";
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QTimer>> timers;
    for (const Message& message : kMessages) {
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [&devices, message, tick = quint32(0)]() mutable {
            QCanBusDevice* device = devices[message.channel].get();
            if (device->state() == QCanBusDevice::ConnectedState)
                device->writeFrame(buildFrame(message, ++tick));
        });
        timer->start(message.periodMs);
        timers.push_back(std::move(timer));
    }
    QCanBusDevice* demoDevice = devices.front().get();
    for (int index = 0; index < demo.database().messageCount(); ++index) {
        auto timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QTimer* self = timer.get();
        const int period = demo.periodMs(index);
        const int jitter = std::min(demo.jitterMs(index), period - 1);
        QObject::connect(self, &QTimer::timeout,
                         [&demo, &clock, demoDevice, self, index, period, jitter, sequence = quint64(0)]() mutable {
            if (demoDevice->state() == QCanBusDevice::ConnectedState)
                demoDevice->writeFrame(demo.frame(index, sequence++, clock.elapsed() / 1000.0));
            if (jitter > 0)
                self->start(period + QRandomGenerator::global()->bounded(-jitter, jitter + 1));
        });
        timer->start(period);
        timers.push_back(std::move(timer));
    }
    err << "canbench-traffic: " << kMessages.size() + demo.database().messageCount() << " messages on " << plugin << " "
        << interfaces.join(' ') << "\n";
    err.flush();
    return app.exec();
}
