#include "canbench/shell/buscheck.h"

#include "canbench/panel/cantool.h"

#include <QPushButton>

BusCheck::BusCheck(CANTool* panel, std::chrono::milliseconds wait)
    : m_panel(panel)
    , m_wait(wait)
{
    m_watch.setInterval(std::chrono::milliseconds(50));
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (m_panel->receiveTotal() > 0)
            finish(0, QStringLiteral("bus check: %1 frames received").arg(m_panel->receiveTotal()));
    });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        const double seconds = std::chrono::duration<double>(m_wait).count();
        finish(1,
               m_panel->isDeviceOpen() ? QStringLiteral("bus check: no frame received within %1 s").arg(seconds)
                                       : QStringLiteral("bus check: the device did not open"));
    });
}

void BusCheck::start()
{
    m_deadline.start(m_wait);
    m_watch.start();
    m_panel->findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();
}

void BusCheck::finish(int exitCode, const QString& report)
{
    if (m_finished)
        return;
    m_finished = true;
    m_deadline.stop();
    m_watch.stop();
    emit finished(exitCode, report);
}
