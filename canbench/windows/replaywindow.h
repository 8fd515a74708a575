#pragma once
// The replay window "回放": chooses a recorded trace and plays it onto the open device with
// its recorded timing, at a chosen speed, paused, looped, with channels mapped and
// identifiers chosen; shows where the replay stands.

#include "canbench/traces/tracesource.h"

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class ReplayPlayer;

class ReplayWindow : public QWidget {
    Q_OBJECT

public:
    // How a chosen file is opened, once for each pass.
    using OpenerForPath = std::function<TraceSourceOpener(const QString& path)>;

    ReplayWindow(ReplayPlayer* player, OpenerForPath openerForPath, QWidget* parent = nullptr);

    void setTracePath(const QString& path);

public slots:
    // A replay needs an open device; closing it ends the replay.
    void setDeviceOpen(bool open);

private:
    void buildControls();
    void chooseFile();
    void startReplay();
    void togglePause();
    void stopReplay();
    void onFinished(const QString& error);
    void showProgress();
    void updateButtons();

    ReplayPlayer* m_player;
    OpenerForPath m_openerForPath;
    bool m_deviceOpen = false;

    QLineEdit* m_fileEdit = nullptr;
    QDoubleSpinBox* m_speed = nullptr;
    QCheckBox* m_loop = nullptr;
    std::array<QComboBox*, 2> m_channelTargets{};
    QLineEdit* m_identifiers = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_pauseButton = nullptr;
    QPushButton* m_stopButton = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_progressTimer = nullptr;
};
