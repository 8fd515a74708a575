#pragma once
// Vector ASC files, as CANoe and CANalyzer write them and python-can and can-utils read them:
// a header with the start time ("date", "Begin Triggerblock", local time to the
// millisecond), then one line per frame with its seconds since the start:
//      0.000877 1  123             Rx   d 8 11 22 33 44 55 66 77 88
//      0.001000 CANFD   2 Tx     1ABCDEFx                                  1 0 9 12 00 01 ...
// Channels are 1 (CAN1) and 2 (CAN2); extended identifiers end in "x"; remote frames "r".

#include "canbench/traces/linetracesource.h"
#include "canbench/traces/traceformat.h"

#include <QDateTime>

#include <optional>

class AscFormatter : public TraceFormatter {
public:
    // The start is the first frame's time to the millisecond, as the header gives it; a
    // later frame that is earlier still (frames of both channels slightly out of order) is
    // written at the start, since ASC times never go back before it.
    QByteArray begin(int64_t firstFrameUs) override;
    void append(const CanDisplayFrame& frame, QByteArray& out) override;
    QByteArray end() override;

private:
    int64_t m_startUs = 0;
};

// "Sun Dec 13 08:52:25.123 am 2026": the ASC form of a local time, to the millisecond.
QByteArray ascDateText(int64_t timeUs);
// Reads that form, also without weekday, milliseconds or am/pm (24 hours then).
std::optional<int64_t> readAscDate(QByteArrayView text);

class AscLineReader : public TraceLineReader {
public:
    // A file whose header gives no start time counts its seconds from fallbackStartUs.
    explicit AscLineReader(int64_t fallbackStartUs = 0);
    TraceLine read(QByteArrayView line, CanDisplayFrame& frame) override;

private:
    TraceLine readHeader(QByteArrayView line);
    TraceLine readClassic(const QList<QByteArrayView>& fields, CanDisplayFrame& frame);
    TraceLine readFd(const QList<QByteArrayView>& fields, CanDisplayFrame& frame);
    bool readBytes(const QList<QByteArrayView>& fields, qsizetype first, int count, CanDisplayFrame& frame) const;
    std::optional<uint32_t> readNumber(QByteArrayView field, int maxHexDigits) const;
    bool readIdentifier(QByteArrayView field, CanDisplayFrame& frame) const;

    int64_t m_startUs;
    int64_t m_lastUs;
    bool m_hex = true;
    bool m_relativeSteps = false;
};
