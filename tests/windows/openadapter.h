#pragma once
// The state the CAN panel leaves after a successful open, for the table windows' tests: an
// adapter (WCAN-1 unless told) open on the test's private virtual bus and the process's
// transmit queues running. Listeners on the bus see what the windows send.

#include "canbench/device/canconnection.h"
#include "tests/support/virtualbus.h"

#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QList>

#include <memory>

class OpenAdapter {
public:
    ~OpenAdapter();

    bool open(CanDeviceType type = CanDeviceType::Wcan1);
    // Stops the transmit queues and closes the adapter, while the test's event loop can
    // still run; also done on destruction.
    void close();
    // A listener on channel 0 or 1; null on failure.
    std::unique_ptr<QCanBusDevice> listener(int channel) const { return m_bus.peer(channel); }
    // Waits until the transmit queues are empty and the bus is quiet, then forgets what the
    // listeners received so far.
    static void settle(const QList<QCanBusDevice*>& listeners);

private:
    VirtualBus m_bus;
    CanConnection m_connection;
};

// Waits for at least count frames on the listener and returns every frame it has.
QList<QCanBusFrame> waitForFrames(QCanBusDevice& listener, int count, int timeoutMs = 5000);
