#pragma once
// The CAN panel: device choice, open and close; the aggregated frame table with counters,
// rates, pause and filters; manual frame sending.

#include "canbench/busstats/framebits.h"
#include "canbench/device/canconnection.h"
#include "canbench/frames/canrecords.h"
#include "canbench/frames/framemetatypes.h"
#include "canbench/panel/frametable.h"
#include "canbench/panel/scanfilterwidget.h"
#include "canbench/replay/replayplayer.h"
#include "canbench/sending/sentframes.h"

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class CanDBC;
class CanSending;

namespace Ui {
class CANTool;
}

class CANTool : public QWidget {
    Q_OBJECT

public:
    explicit CANTool(QWidget* parent = nullptr);
    ~CANTool() override;

    bool isDeviceOpen() const { return m_closed == 0; }
    int receiveTotal() const { return m_receiveTotal; }
    int sendTotal() const { return m_sendTotal; }
    // Received frames that the device dropped because the display fell too far behind.
    quint64 droppedTotal() const;
    // The bit rates chosen for the device: those it was opened with while it is open.
    BusBitRates busBitRates() const;
    // Plays traces onto the open device; its frames are shown as sent. It is stopped before
    // the device closes.
    ReplayPlayer* replayPlayer() { return &m_replay; }

    // At most this many received frames wait between the device and the display.
    static constexpr int kHandOffLimit = 100000;
    // The receive threads' batches and the sent frames reach the table, the counters and
    // the record window at most this often; every frame is still counted and recorded.
    static constexpr int kDisplayIntervalMs = 100;

signals:
    void sigMenuOption(int openCanType);
    // The ten texts of one displayed received frame; emitted only while something listens.
    void sigRecvMsgs(QStringList& msgs);
    // Every displayed received frame of a burst, in order, at once.
    void sigRecvRecords(const QList<FrameRecord>& records);
    // Every frame taken from or handed to the device since the last display pass, in the
    // order of their times, whatever pause and filters show; emitted only while something
    // listens.
    void sigBusFrames(const BusFrames& frames);
    // The counter reset was pressed.
    void sigCountersReset();

public slots:
    void onChangeDBC(CanDBC* dbc);
    // These show the batch at once; the device's batches go through the display interval.
    void onRecvCanData(const QList<ZCAN_Receive_Data>& frames, uint channel);
    void onRecvCanFDData(const QList<ZCAN_ReceiveFD_Data>& frames, uint channel);

private slots:
    void on_btn_openDevice_clicked();
    void on_btn_closeDevice_clicked();
    void on_cBox_deviceType_currentTextChanged(const QString& arg1);
    void on_btn_sendingData_clicked();
    void on_cBox_FD_can_currentTextChanged(const QString& arg1);
    void on_chB_isReceive_stateChanged(int arg1);
    void on_btn_cleanUp_clicked();
    void on_Btn_counterReset_clicked();
    void on_chB_isBlacklist_stateChanged(int arg1);
    void on_chB_isWhitelist_stateChanged(int arg1);
    void on_btn_filter_clicked();

private:
    void fillControls();
    void installValidators();
    void applyLook();
    std::optional<CanDeviceType> chosenDeviceType() const;
    void setOpenState(bool open);

    int can_open();
    int can_start();
    bool can_close();

    template <typename Record>
    void showBatch(const QList<Record>& batch, uint channel);
    bool takeFrame(const CanDisplayFrame& frame, QList<FrameRecord>& records);
    void finishFrames(QList<FrameRecord>& records, bool counted);
    template <typename Record>
    void queueBatch(const QList<Record>& batch, uint channel);
    void queueFrames(const QList<CanDisplayFrame>& frames);
    void scheduleDisplay();
    void showQueuedFrames();
    bool takeSentFrames(const std::vector<SentFrames::Entry>& entries);
    void publishBusFrames(std::vector<CanDisplayFrame> received, std::vector<CanDisplayFrame> sent);
    bool passesFilter(quint32 identifier) const;
    void refreshCounterLabels();
    void updateRates();

    bool prepareSendFrame();
    void setSendButtonIdle();
    void onSendFinished();

    std::unique_ptr<Ui::CANTool> ui;
    int m_closed = 1;
    int m_deviceIndex = 0;
    CanDeviceType m_deviceType = CanDeviceType::UsbCan2;
    CanConnection m_connection;

    int m_displayEnabled = 1;
    VCI_CAN_OBJ m_sendFrame{};
    int m_sendCount = 1;
    int m_sendPeriod = 100;
    int m_sendChannel = 0;
    bool m_sending = false;
    CanFdTransmitData m_fdSendFrame{};
    CanTransmitData m_classicSendFrame{};
    int m_fdFlag = 1;
    CanSending* m_sender = nullptr;

    int m_filterMode = 0;
    IdentifierList m_blacklist;
    IdentifierList m_whitelist;
    SCanFilterWidget* m_filterWindow = nullptr;

    std::unique_ptr<FrameTable> m_frameTable;
    QTimer* m_rateTimer = nullptr;
    int m_sendTotal = 0;
    int m_receiveTotal = 0;
    int m_receivePerSecond = 0;
    int m_sendPerSecond = 0;

    // Received frames waiting for the next display interval, and how many of them came
    // from each receive thread (they are told once the frames are taken).
    std::vector<CanDisplayFrame> m_pendingFrames;
    int m_pendingFromVexCanFD = 0;
    int m_pendingFromPolling = 0;
    SentFrames m_sentFrames;
    ReplayPlayer m_replay;
    QTimer* m_displayTimer = nullptr;
    QElapsedTimer m_sinceDisplay;
};
