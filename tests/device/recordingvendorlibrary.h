#pragma once
// A VendorCanLibrary that records every configuring call as a line of text, answers like
// a healthy library, and fails the calls whose line starts with a chosen text. Classic
// frames queued per channel come back from receive; transmitted frames are kept. Like the
// real libraries it refuses a second open, and a close, transmit or receive without an open
// device (one device at a time). Transmit calls can be held inside the library, as a slow
// adapter holds them; a device closed while one is in flight, and a transmit to a device
// not open, are counted. It notes the threads that receive calls ran on. Thread-safe.

#include "canbench/device/vendorcanlibrary.h"
#include "canbench/sending/sendclock.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

class RecordingVendorLibrary : public VendorCanLibrary {
public:
    struct Sent {
        int channel;
        VCI_CAN_OBJ frame;
        int64_t atNs;
    };

    RecordingVendorLibrary() { setVendorCanLibrary(this); }
    ~RecordingVendorLibrary() override { setVendorCanLibrary(nullptr); }

    QStringList calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    std::vector<Sent> sent() const
    {
        std::lock_guard guard(m_lock);
        return m_sent;
    }
    void failCallsStartingWith(const QString& prefix)
    {
        std::lock_guard guard(m_lock);
        m_fail = prefix;
    }
    void setRefuseTransmit(bool refuse)
    {
        std::lock_guard guard(m_lock);
        m_refuse = refuse;
    }
    void queueReceived(int can, const VCI_CAN_OBJ& frame)
    {
        std::lock_guard guard(m_lock);
        m_received[can].push_back(frame);
    }
    // While held, transmit calls wait inside the library; releasing lets them all finish.
    void holdTransmits(bool hold)
    {
        std::lock_guard guard(m_lock);
        m_holdTransmits = hold;
        m_changed.notify_all();
    }
    // True once a transmit call is in flight, false after waiting a few seconds in vain.
    bool waitForTransmitInFlight()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_transmitsInFlight > 0; });
    }
    QSet<Qt::HANDLE> receiveThreads() const
    {
        std::lock_guard guard(m_lock);
        return m_receiveThreads;
    }
    int closesDuringTransmit() const
    {
        std::lock_guard guard(m_lock);
        return m_closesDuringTransmit;
    }
    int transmitsToClosedDevice() const
    {
        std::lock_guard guard(m_lock);
        return m_transmitsToClosedDevice;
    }

    CanHandle fdOpenDevice(uint32_t type, uint32_t index, uint32_t reserved) override
    {
        return noteOpen(record(QStringLiteral("fdOpenDevice %1 %2 %3").arg(type).arg(index).arg(reserved), 0x10));
    }
    CanHandle fdGetProperty(CanHandle device) override
    {
        return record(QStringLiteral("fdGetProperty %1").arg(device), 0x20);
    }
    int fdSetProperty(CanHandle property, const char* path, const char* value) override
    {
        return int(record(QStringLiteral("fdSetProperty %1 %2 %3").arg(property).arg(path, value), 1));
    }
    void fdReleaseProperty(CanHandle property) override
    {
        record(QStringLiteral("fdReleaseProperty %1").arg(property), 0);
    }
    void fdCloseDevice(CanHandle device) override
    {
        noteClose();
        record(QStringLiteral("fdCloseDevice %1").arg(device), 0);
    }
    CanHandle fdInitChannel(CanHandle device, uint32_t channel, const CanFdChannelConfig* config) override
    {
        // Only the type word and the mode byte may be set.
        CanFdChannelConfig rest = *config;
        rest.type = 0;
        rest.mode = 0;
        const bool zeroed =
            std::all_of(reinterpret_cast<const uint8_t*>(&rest), reinterpret_cast<const uint8_t*>(&rest) + sizeof rest,
                        [](uint8_t byte) { return byte == 0; });
        return record(QStringLiteral("fdInitChannel %1 %2 type=%3 mode=%4%5")
                          .arg(device)
                          .arg(channel)
                          .arg(config->type)
                          .arg(config->mode)
                          .arg(zeroed ? "" : " dirty"),
                      0x30 + channel);
    }
    uint32_t fdStartChannel(CanHandle channel) override
    {
        return uint32_t(record(QStringLiteral("fdStartChannel %1").arg(channel), 1));
    }
    uint32_t fdPendingFrames(CanHandle, PendingKind) override { return 0; }
    uint32_t fdReceive(CanHandle, ZCAN_Receive_Data*, uint32_t, int) override { return 0; }
    uint32_t fdReceiveFd(CanHandle, ZCAN_ReceiveFD_Data*, uint32_t, int) override { return 0; }
    uint32_t fdTransmit(CanHandle channel, const CanTransmitData* frames, uint32_t count) override
    {
        VCI_CAN_OBJ frame{};
        frame.ID = canIdentifier(frames->canId);
        frame.DataLen = frames->dataLen;
        std::memcpy(frame.Data, frames->data, 8);
        return keepSent(int(channel - 0x30), frame, count);
    }
    uint32_t fdTransmitFd(CanHandle channel, const CanFdTransmitData* frames, uint32_t count) override
    {
        VCI_CAN_OBJ frame{};
        frame.ID = canIdentifier(frames->canId);
        frame.DataLen = frames->dataLen;
        return keepSent(int(channel - 0x30), frame, count);
    }

    uint32_t openDevice(uint32_t type, uint32_t index, uint32_t reserved) override
    {
        return uint32_t(noteOpen(record(QStringLiteral("openDevice %1 %2 %3").arg(type).arg(index).arg(reserved), 1)));
    }
    uint32_t initCan(uint32_t type, uint32_t index, uint32_t can, const VCI_INIT_CONFIG* c) override
    {
        return uint32_t(record(QStringLiteral("initCan %1 %2 %3 acc=%4 mask=%5 res=%6 filter=%7 t0=%8 t1=%9 mode=%10")
                                   .arg(type)
                                   .arg(index)
                                   .arg(can)
                                   .arg(c->AccCode)
                                   .arg(c->AccMask, 0, 16)
                                   .arg(c->Reserved)
                                   .arg(c->Filter)
                                   .arg(c->Timing0, 2, 16, QLatin1Char('0'))
                                   .arg(c->Timing1, 2, 16, QLatin1Char('0'))
                                   .arg(c->Mode),
                               1));
    }
    uint32_t startCan(uint32_t type, uint32_t index, uint32_t can) override
    {
        return uint32_t(record(QStringLiteral("startCan %1 %2 %3").arg(type).arg(index).arg(can), 1));
    }
    int receive(uint32_t, uint32_t, uint32_t can, VCI_CAN_OBJ* frames, uint32_t capacity, int) override
    {
        std::lock_guard guard(m_lock);
        m_receiveThreads.insert(QThread::currentThreadId());
        if (!m_deviceOpen)
            return -1;
        int count = 0;
        for (; uint32_t(count) < capacity && !m_received[can].empty(); ++count) {
            frames[count] = m_received[can].front();
            m_received[can].pop_front();
        }
        return count;
    }
    uint32_t transmit(uint32_t, uint32_t, uint32_t can, const VCI_CAN_OBJ* frames, uint32_t count) override
    {
        return keepSent(int(can), *frames, count);
    }
    uint32_t resetCan(uint32_t type, uint32_t index, uint32_t can) override
    {
        return uint32_t(record(QStringLiteral("resetCan %1 %2 %3").arg(type).arg(index).arg(can), 1));
    }
    uint32_t closeDevice(uint32_t type, uint32_t index) override
    {
        const bool wasOpen = noteClose();
        return uint32_t(record(QStringLiteral("closeDevice %1 %2").arg(type).arg(index), wasOpen ? 1 : 0));
    }

private:
    CanHandle record(const QString& call, CanHandle success)
    {
        std::lock_guard guard(m_lock);
        m_calls << call;
        return !m_fail.isEmpty() && call.startsWith(m_fail) ? 0 : success;
    }
    CanHandle noteOpen(CanHandle result)
    {
        std::lock_guard guard(m_lock);
        if (m_deviceOpen)
            return 0;
        m_deviceOpen = result != 0;
        return result;
    }
    // Whether a device was open.
    bool noteClose()
    {
        std::lock_guard guard(m_lock);
        if (m_transmitsInFlight > 0)
            ++m_closesDuringTransmit;
        return std::exchange(m_deviceOpen, false);
    }
    uint32_t keepSent(int channel, const VCI_CAN_OBJ& frame, uint32_t count)
    {
        std::unique_lock lock(m_lock);
        if (!m_deviceOpen) {
            ++m_transmitsToClosedDevice;
            return 0;
        }
        ++m_transmitsInFlight;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return !m_holdTransmits; });
        --m_transmitsInFlight;
        if (m_refuse)
            return 0;
        m_sent.push_back({channel, frame, monotonicNs()});
        return count;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QStringList m_calls;
    QString m_fail;
    bool m_refuse = false;
    std::vector<Sent> m_sent;
    std::deque<VCI_CAN_OBJ> m_received[2];
    QSet<Qt::HANDLE> m_receiveThreads;
    bool m_deviceOpen = false;
    bool m_holdTransmits = false;
    int m_transmitsInFlight = 0;
    int m_closesDuringTransmit = 0;
    int m_transmitsToClosedDevice = 0;
};
