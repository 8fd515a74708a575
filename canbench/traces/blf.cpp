/*
 * Writes BLF output in pieces. begin returns a header with provisional counts, append serialises
 * each frame into m_objects and emits a compressed container once another frame might overflow
 * kContainerBytes, and end or flush emits what is left. container() raises the file and
 * uncompressed sizes that header() reports, so rewrittenStart only counts containers already
 * produced. Every integer is written little-endian through put.
 */
#include "canbench/traces/blf.h"

#include "tracefields.h"

#include <QDateTime>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kFileHeaderSize = 144;
constexpr int kObjectHeaderSize = 32; // the common part and the version 1 part
constexpr int kContainerHeaderSize = 32;
constexpr int kCanMessageSize = 16;   // after the object header
constexpr int kCanFdMessageSize = 84; // after the object header, with 64 data bytes
constexpr quint32 kCanMessage = 1;
constexpr quint32 kLogContainer = 10;
constexpr quint32 kCanFdMessage = 100;
constexpr quint32 kTimeInNanoseconds = 2;
constexpr quint16 kZlibDeflate = 2;
constexpr quint8 kSentFlag = 0x01;
constexpr quint8 kRemoteFlag = 0x80;
constexpr quint8 kFdExtendedDataLength = 0x01;
constexpr quint8 kFdBitRateSwitch = 0x02;

template <typename T>
void put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Windows' SYSTEMTIME of a local time: year, month, weekday (0 Sunday), day, hour, minute,
// second, millisecond.
void putSystemTime(QByteArray& out, int64_t timeUs)
{
    // Whole milliseconds since the epoch, read as local date and time by QDateTime.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(wholeMillisecondsUs(timeUs) / 1000);
    const QDate date = time.date();
    const QTime clock = time.time();
    // Qt's dayOfWeek runs from 1 Monday to 7 Sunday; the modulo turns Sunday into 0.
    for (int field : {date.year(), date.month(), date.dayOfWeek() % 7, date.day(), clock.hour(), clock.minute(),
                      clock.second(), clock.msec()})
        put(out, quint16(field));
}

void putObjectHeader(QByteArray& out, int headerSize, quint32 objectSize, quint32 type)
{
    // Signature, header size, header version, object size and type make the 16-byte common part.
    out += "LOBJ";
    put(out, quint16(headerSize));
    put(out, quint16(1)); // header version
    put(out, objectSize);
    put(out, type);
}

} // namespace

QByteArray BlfFormatter::begin(int64_t firstFrameUs)
{
    // The start is kept to whole milliseconds, the precision of the header's times.
    m_startUs = wholeMillisecondsUs(firstFrameUs);
    m_lastUs = m_startUs;
    m_objects.clear();
    // Both sizes include the header itself.
    m_fileSize = kFileHeaderSize;
    m_uncompressedSize = kFileHeaderSize;
    m_frameCount = 0;
    return header();
}

void BlfFormatter::append(const CanDisplayFrame& frame, QByteArray& out)
{
    // A remote frame is written as a classic CAN_MESSAGE even when its protocol is FD.
    const bool fd = frame.protocol != FrameProtocol::Can && !frame.remote;
    const int length = busDataLength(frame);
    const int dataSize = fd ? kCanFdMessageSize : kCanMessageSize;
    putObjectHeader(m_objects, kObjectHeaderSize, quint32(kObjectHeaderSize + dataSize),
                    fd ? kCanFdMessage : kCanMessage);
    put(m_objects, kTimeInNanoseconds);
    put(m_objects, quint16(0)); // client index
    put(m_objects, quint16(0)); // object version
    // Nanoseconds since the start: with the start at 1000 µs, a frame at 1500 µs gives 500000;
    // earlier frames give 0.
    put(m_objects, quint64(std::max<int64_t>(0, frame.timeUs - m_startUs)) * 1000);

    // Channels are written from 1, so channel 0 becomes 1.
    put(m_objects, quint16(frame.channel + 1));
    put(m_objects,
        quint8((frame.direction == FrameDirection::Sent ? kSentFlag : 0) | (frame.remote ? kRemoteFlag : 0)));
    // A remote frame's length code is its length; CAN FD lengths are coded.
    put(m_objects, quint8(fd ? fdLengthCode(length) : frame.remote ? std::min<int>(frame.length, 8) : length));
    put(m_objects, quint32((frame.identifier & kCanIdMask) | (frame.extended ? kCanIdExtendedFlag : 0)));
    // Classic objects hold 8 data bytes and FD objects 64, with zeros past the frame's length.
    const int dataBytes = fd ? 64 : 8;
    if (fd) {
        put(m_objects, quint32(0)); // frame length in nanoseconds, unknown
        put(m_objects, quint8(0));  // bit count, unknown
        put(m_objects,
            quint8(kFdExtendedDataLength | (frame.protocol == FrameProtocol::CanFdBrs ? kFdBitRateSwitch : 0)));
        put(m_objects, quint8(length));
        m_objects.append(5, '\0');
    }
    for (int i = 0; i < dataBytes; ++i)
        m_objects += char(i < length && i < frame.length ? frame.data[i] : 0);
    ++m_frameCount;
    m_lastUs = std::max(m_lastUs, frame.timeUs);
    // The threshold is 131072 − 32 − 84 = 130956 bytes; below it, even an FD object of 116 bytes
    // still fits, so no container exceeds kContainerBytes.
    if (m_objects.size() > kContainerBytes - kObjectHeaderSize - kCanFdMessageSize)
        out += container();
}

QByteArray BlfFormatter::end()
{
    // With nothing pending, end adds nothing.
    return m_objects.isEmpty() ? QByteArray() : container();
}

void BlfFormatter::flush(QByteArray& out)
{
    if (!m_objects.isEmpty())
        out += container();
}

QByteArray BlfFormatter::rewrittenStart() const
{
    return header();
}

QByteArray BlfFormatter::container()
{
    // qCompress puts the uncompressed size before the zlib stream.
    const QByteArray compressed = qCompress(m_objects).sliced(4);
    // The 32-byte container header is 16 bytes of object header, compression method, 6 zeros,
    // uncompressed size and 4 more zeros.
    const quint32 objectSize = quint32(kContainerHeaderSize + compressed.size());
    QByteArray out;
    putObjectHeader(out, 16, objectSize, kLogContainer);
    put(out, kZlibDeflate);
    out.append(6, '\0');
    put(out, quint32(m_objects.size()));
    out.append(4, '\0');
    out += compressed;
    // The padding that python-can's reader and writer agree on.
    out.append(int(objectSize % 4), '\0');
    m_fileSize += quint64(out.size());
    // The padding is not counted in the uncompressed size.
    m_uncompressedSize += quint64(kContainerHeaderSize + m_objects.size());
    m_objects.clear();
    return out;
}

QByteArray BlfFormatter::header() const
{
    QByteArray out = "LOGG";
    put(out, quint32(kFileHeaderSize));
    for (quint8 version : {0, 0, 0, 0, 2, 6, 8, 1}) // application and format versions
        put(out, version);
    put(out, m_fileSize);
    put(out, m_uncompressedSize);
    put(out, m_frameCount);
    put(out, quint32(0)); // objects read
    putSystemTime(out, m_startUs);
    putSystemTime(out, m_lastUs);
    // The fields end well short of 144 bytes, so the rest is zeros.
    out.append(kFileHeaderSize - out.size(), '\0');
    return out;
}
