#pragma once
// Vector BLF (binary logging format), as CANoe and CANalyzer write it and python-can reads
// it: a 144-byte file header with the start and end times (local time, to the millisecond),
// then containers of zlib-compressed objects, one per frame, each with its nanoseconds since
// the start. Classic frames are CAN_MESSAGE objects (type 1), CAN FD frames CAN_FD_MESSAGE
// objects (type 100); channels 1 (CAN1) and 2 (CAN2).

#include "canbench/traces/traceformat.h"

class BlfFormatter : public TraceFormatter {
public:
    // A container holds at most this many bytes of objects before compression.
    static constexpr int kContainerBytes = 128 * 1024;

    // As in ASC, frames earlier than the start are written at the start.
    QByteArray begin(int64_t firstFrameUs) override;
    // Adds a container to out whenever one is full; end() adds the last one.
    void append(const CanDisplayFrame& frame, QByteArray& out) override;
    QByteArray end() override;
    // Closes the open container early, smaller than the others.
    void flush(QByteArray& out) override;
    // The header again, now with the file's size, its frame count and its end time.
    QByteArray rewrittenStart() const override;

private:
    QByteArray header() const;
    QByteArray container();

    int64_t m_startUs = 0;
    int64_t m_lastUs = 0;
    QByteArray m_objects;
    quint64 m_fileSize = 0;
    quint64 m_uncompressedSize = 0;
    quint32 m_frameCount = 0;
};
