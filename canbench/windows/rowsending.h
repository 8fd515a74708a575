#pragma once
// The sending of one table row, shared by the DBC workspace and the multi-frame sender:
// the row's CanFrameCommit with the settings it last took, the "send" button that toggles
// periodic sending on its "S_status" property, and the "once" button.

#include "canbench/frames/canrecords.h"
#include "canbench/sending/canframecommit.h"

#include <QPointer>
#include <QString>

#include <optional>

class QPushButton;

// A classic data frame with the first (at most 8) bytes of the frame text.
VCI_CAN_OBJ classicFrame(quint32 id, bool extended, const QString& dataText);
// A CAN FD data frame of length bytes (at most 64) from the frame text, missing ones zero.
CanFdTransmitData canFdFrame(quint32 id, bool extended, int length, bool bitRateSwitch, const QString& dataText);

struct RowFrameSettings {
    VCI_CAN_OBJ frame{};
    std::optional<CanFdTransmitData> fdFrame; // sent instead of frame when set
    int channel = 0;
    int periodMs = 100;
};

class RowSending {
public:
    // idleStyle: the send button's own style sheet while the row does not send periodically.
    // The thread's destructor waits for its loop to end, so a released row sends nothing.
    RowSending(QPushButton* sendButton, QPushButton* onceButton, QString idleStyle);
    RowSending(const RowSending&) = delete;
    RowSending& operator=(const RowSending&) = delete;

    // Writes the settings into the thread without starting it, keeping the count of the
    // last send: a running send takes them from its next frame on. A period below 1 ms
    // stops a periodic send instead, with the warning that toggle gives.
    void update(const RowFrameSettings& settings);
    const RowFrameSettings& settings() const { return m_settings; }

    // "send": starts sending until stopped, or stops, by the send button's "S_status".
    // A period below 1 ms is refused with a warning: it would send back to back.
    void toggle(const RowFrameSettings& settings);
    // "once": one frame when one period has elapsed; the send button is not touched.
    void sendOnce(const RowFrameSettings& settings);
    // Both refuse a CAN FD frame with a warning while a device of a classic family is open.

private:
    bool isPeriodic() const;
    void stopPeriodic();
    void warnAboutPeriod();
    bool refusesCanFd(const RowFrameSettings& settings) const;
    void start(int count, const RowFrameSettings& settings);

    QPointer<QPushButton> m_sendButton;
    QPointer<QPushButton> m_onceButton;
    QString m_idleStyle;
    RowFrameSettings m_settings;
    int m_count = 1;
    CanFrameCommit m_thread;
};
