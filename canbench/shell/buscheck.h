#pragma once
// "canbench --check-bus": the workbench starts as always, opens the device that the panel
// offers, as "打开设备" does, and reports once a frame has been received or the wait is over.
// The program then ends with exit code 0 (frames received) or 1 (none, or no device), so a
// script can check a machine's bus, adapter or installation, also without a screen
// (QT_QPA_PLATFORM=offscreen).

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

class CANTool;

class BusCheck : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kWait{10};

    explicit BusCheck(CANTool* panel, std::chrono::milliseconds wait = kWait);

    // Opens the device; the outcome follows as finished, once. A failed open may hold a
    // modal warning: the check still ends when the wait is over.
    void start();

signals:
    void finished(int exitCode, const QString& report);

private:
    void finish(int exitCode, const QString& report);

    CANTool* m_panel;
    std::chrono::milliseconds m_wait;
    QTimer m_watch;
    QTimer m_deadline;
    bool m_finished = false;
};
