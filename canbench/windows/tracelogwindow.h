#pragma once
// The window "记录到文件": logs every frame on the bus, received and sent, to a candump
// log, ASC or BLF file for as long as it runs, and shows the file, what was written and
// what was dropped.

#include "canbench/frames/framemetatypes.h"
#include "canbench/logging/tracelogger.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class TraceLogWindow : public QWidget {
    Q_OBJECT

public:
    explicit TraceLogWindow(QWidget* parent = nullptr);

    void setLogPath(const QString& path);
    bool startLogging();
    void stopLogging();
    bool isLogging() const { return m_logger.isRunning(); }
    const TraceLogger& logger() const { return m_logger; }

public slots:
    void onBusFrames(const BusFrames& frames);

signals:
    // The frames are wanted only while logging.
    void loggingChanged(bool logging);

private:
    void chooseFile();
    void onFailed(const QString& error);
    void showStatus();
    void updateButtons();

    TraceLogger m_logger;
    QLineEdit* m_fileEdit = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_statusTimer = nullptr;
};
