#pragma once
// A private virtual CAN bus for one test program: its own port on 127.0.0.1, so that tests
// running in parallel never share a bus. The workbench's bus bridge is pointed at it, and
// peers (separate QCanBusDevice objects) can be opened on either interface.

#include <QCanBusDevice>
#include <QString>

#include <memory>

class VirtualBus {
public:
    // Picks a free port, points CANBENCH_CANBUS at it and starts the bus server on the
    // bridge's thread. False when that fails.
    bool setUp();

    QString interfaceName(int index) const { return m_interfaces[index]; }
    // A connected device on interface 0 or 1 that sends and receives CAN FD too; null on failure.
    std::unique_ptr<QCanBusDevice> peer(int index) const;

private:
    QString m_interfaces[2];
};
