#include "openadapter.h"

#include "canbench/sending/singlecansending.h"

#include <QTest>

OpenAdapter::~OpenAdapter()
{
    close();
}

void OpenAdapter::close()
{
    if (!m_connection.isOpen())
        return;
    SingleCanSending::instance()->stopSending();
    m_connection.close();
}

bool OpenAdapter::open(CanDeviceType type)
{
    if (!m_bus.setUp() || m_connection.open(type, 0) != 1 || m_connection.start(2, 3) != 1)
        return false;
    SingleCanSending* queue = SingleCanSending::instance();
    queue->setDevice(type, 0);
    queue->setVexCanFD(m_connection.vexCanFD());
    queue->startSending();
    return true;
}

void OpenAdapter::settle(const QList<QCanBusDevice*>& listeners)
{
    const SingleCanSending* queue = SingleCanSending::instance();
    static_cast<void>(
        QTest::qWaitFor([queue] { return queue->queuedFrames(0) == 0 && queue->queuedFrames(1) == 0; }, 5000));
    QTest::qWait(50);
    for (QCanBusDevice* listener : listeners)
        listener->readAllFrames();
}

QList<QCanBusFrame> waitForFrames(QCanBusDevice& listener, int count, int timeoutMs)
{
    QList<QCanBusFrame> frames;
    static_cast<void>(QTest::qWaitFor([&] {
        frames += listener.readAllFrames();
        return frames.size() >= count;
    }, timeoutMs));
    return frames;
}
