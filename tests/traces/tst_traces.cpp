/*
 * Checks the trace code: formatters line by line and BLF byte by byte, readers line by line, whole
 * files through openTraceFile, and the errors on opening. Helpers build frames and turn each into
 * a one-line description, so expected results are tables of strings that name every field.
 * initTestCase must run first, because ASC, BLF and table times are converted through local time
 * and the expected texts assume UTC.
 */
#include "sampleframes.h"

#include "canbench/frames/framerow.h"
#include "canbench/traces/blf.h"
#include "canbench/traces/candumplog.h"
#include "canbench/traces/tablelines.h"
#include "canbench/traces/tracefiles.h"
#include "canbench/traces/traceformat.h"
#include "canbench/traces/vectorasc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <ctime>

namespace {

// A frame in one line, for tables of expected results:
// "<channel> <R|T> <CAN|FD|BRS> <id>[x] [r]<length> <data hex> @<time us>".
QString describe(const CanDisplayFrame& frame)
{
    // Indexed by int(frame.protocol), so the names only match the expected tables if Can, CanFd
    // and CanFdBrs have the values 0, 1 and 2.
    static const char* const protocols[] = {"CAN", "FD", "BRS"};
    // Example: channel 0, received, CAN, 0x123, data DEADBEEF at kT0 gives "0 R CAN 123 4 deadbeef
    // @1700000000123456". The identifier is lowercase hex without padding, and empty data leaves
    // two spaces before the @.
    return QStringLiteral("%1 %2 %3 %4%5 %6%7 %8 @%9")
        .arg(frame.channel)
        .arg(frame.direction == FrameDirection::Sent ? 'T' : 'R')
        .arg(protocols[int(frame.protocol)])
        .arg(frame.identifier, 0, 16)
        .arg(frame.extended ? "x" : "")
        .arg(frame.remote ? "r" : "")
        .arg(frame.length)
        .arg(QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(frame.data), frame.remote ? 0 : frame.length).toHex()))
        .arg(frame.timeUs);
}

// What a reader makes of each line in turn: a frame's description, "other" or "malformed".
QStringList readLines(TraceLineReader& reader, const QStringList& lines)
{
    QStringList results;
    for (const QString& line : lines) {
        // Zeroed for each line so that no field from an earlier line can leak into this
        // description.
        CanDisplayFrame frame{};
        switch (reader.read(line.toUtf8(), frame)) {
        case TraceLine::Frame:
            results << describe(frame);
            break;
        case TraceLine::Other:
            results << QStringLiteral("other");
            break;
        case TraceLine::Malformed:
            results << QStringLiteral("malformed");
            break;
        }
    }
    return results;
}

// The length is the data's size, so the data must fit f.data. remote stays 0.
CanDisplayFrame frame(FrameProtocol protocol, uint32_t id, bool extended, QByteArray data, int64_t timeUs,
                      int channel = 0, FrameDirection direction = FrameDirection::Received)
{
    CanDisplayFrame f{};
    f.protocol = protocol;
    f.identifier = id;
    f.extended = extended;
    f.length = uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.data);
    f.timeUs = timeUs;
    f.channel = uint8_t(channel);
    f.direction = direction;
    return f;
}

// The length is set after the data, because a remote frame has a length but no data bytes.
CanDisplayFrame remoteFrame(uint32_t id, bool extended, int length, int64_t timeUs)
{
    CanDisplayFrame f = frame(FrameProtocol::Can, id, extended, {}, timeUs);
    f.remote = 1;
    f.length = uint8_t(length);
    return f;
}

// rewrittenStart is not applied here, so this helper is only used for candump log and ASC; BLF
// goes through blfFile.
QByteArray formatted(TraceFormat format, const std::vector<CanDisplayFrame>& frames, int64_t firstUs)
{
    const std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(format);
    QByteArray bytes = formatter->begin(firstUs);
    for (const CanDisplayFrame& f : frames)
        formatter->append(f, bytes);
    return bytes + formatter->end();
}

// A BLF file written at once, its start rewritten at the end.
QByteArray blfFile(const std::vector<CanDisplayFrame>& frames)
{
    // frames.front() is taken for the start time, so frames must not be empty.
    BlfFormatter formatter;
    QByteArray bytes = formatter.begin(frames.front().timeUs);
    for (const CanDisplayFrame& f : frames)
        formatter.append(f, bytes);
    bytes += formatter.end();
    const QByteArray start = formatter.rewrittenStart();
    // The start is overwritten in place with its final bytes. The file size (offset 16) and frame
    // count (offset 32), checked in blfLayout, are only known once every frame is in.
    return bytes.replace(0, start.size(), start);
}

template <typename T>
T at(const QByteArray& bytes, qsizetype offset)
{
    // Reads unaligned little-endian values without a bounds check, so offset + sizeof(T) must lie
    // within bytes.
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // On failure the path is empty, so the open that follows fails with an error message instead
    // of reading another file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The same base time that sampleFrames uses.
const int64_t kT0 = 1700000000123456; // Tue Nov 14 22:13:20.123456 2023 UTC

} // namespace

Q_DECLARE_METATYPE(TraceFormat)
Q_DECLARE_METATYPE(CanDisplayFrame)

class TestTraces : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase before every other slot, so the UTC setting holds for all of them.
    void initTestCase();
    void formatsByName_data();
    void formatsByName();
    void writtenLines_data();
    void writtenLines();
    void ascHeaderAndEnd();
    void blfLayout();
    void blfContainersStayWithinTheirSize();
    void roundTrip_data();
    void roundTrip();
    void ascFramesBeforeTheStartStayAtTheStart();
    void candumpLines_data();
    void candumpLines();
    void ascLines_data();
    void ascLines();
    void tableLines_data();
    void tableLines();
    void tableRowsOfTheRecordWindowReadBack();
    void sourceSkipsAndCountsBadLines();
    void openingFailuresAreExplained();
};

void TestTraces::initTestCase()
{
    // ASC, BLF and table times are local: the expected texts are written for UTC.
    qputenv("TZ", "UTC");
    // tzset makes the C library reread TZ, and Qt's local time conversions follow it where TZ is
    // honoured.
    tzset();
    // If kT0 still has an offset from UTC, every local time expectation below would fail, so the
    // whole suite is skipped.
    if (QDateTime::fromMSecsSinceEpoch(kT0 / 1000).offsetFromUtc() != 0)
        QSKIP("local time follows no TZ variable here (Windows), and the expected times are UTC");
}

void TestTraces::formatsByName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    QTest::newRow("log") << "/x/trace.log" << int(TraceFormat::CandumpLog);
    // Extensions match regardless of case.
    QTest::newRow("ASC in capitals") << "trace.ASC" << int(TraceFormat::VectorAsc);
    QTest::newRow("BLF") << "trace.blf" << int(TraceFormat::Blf);
    // Tables are read by openTraceFile (see openingFailuresAreExplained) but have no TraceFormat
    // to write them in.
    QTest::newRow("table text") << "trace.txt" << -1;
    QTest::newRow("CSV") << "trace.csv" << -1;
    // Only the last suffix counts, so ".log.gz" is no candump log.
    QTest::newRow("log only inside") << "trace.log.gz" << -1;
    QTest::newRow("no extension") << "asc" << -1;
}

void TestTraces::formatsByName()
{
    QFETCH(QString, path);
    QFETCH(int, format);
    const std::optional<TraceFormat> found = traceFormatForPath(path);
    // -1 stands for no format found.
    QCOMPARE(found ? int(*found) : -1, format);
}

void TestTraces::writtenLines_data()
{
    QTest::addColumn<TraceFormat>("format");
    QTest::addColumn<CanDisplayFrame>("frame");
    QTest::addColumn<QByteArray>("line");

    const auto log = TraceFormat::CandumpLog;
    const auto asc = TraceFormat::VectorAsc;
    const CanDisplayFrame classic = frame(FrameProtocol::Can, 0x123, false, QByteArray::fromHex("deadbeef"), kT0);
    const CanDisplayFrame extendedSent =
        frame(FrameProtocol::Can, 0x1ABCDEF, true, QByteArray::fromHex("11"), kT0 + 1000001, 1, FrameDirection::Sent);
    // kT0 + 12 µs makes the log time end in .123468.
    const CanDisplayFrame fd = frame(FrameProtocol::CanFdBrs, 0x7FF, false, QByteArray(12, '\xa5'), kT0 + 12);
    // A CAN FD frame of 10 bytes goes on the bus padded to 12.
    const CanDisplayFrame oddFd = frame(FrameProtocol::CanFd, 0x10, true, QByteArray(10, '\x01'), kT0);
    // At time 0 the log still writes ten digits of seconds: (0000000000.000000).
    const CanDisplayFrame empty = frame(FrameProtocol::Can, 0, false, {}, 0);

    // Standard identifiers take three hex digits and extended ones eight (01ABCDEF below).
    // can0/can1 is the channel, and R or T the direction.
    QTest::newRow("log classic") << log << classic << QByteArray("(1700000000.123456) can0 123#DEADBEEF R\n");
    // kT0 + 1000001 µs is 1700000001.123457 s.
    QTest::newRow("log extended sent on CAN2")
        << log << extendedSent << QByteArray("(1700000001.123457) can1 01ABCDEF#11 T\n");
    QTest::newRow("log remote 4") << log << remoteFrame(0x123, false, 4, kT0)
                                  << QByteArray("(1700000000.123456) can0 123#R4 R\n");
    QTest::newRow("log remote 0") << log << remoteFrame(0x1, true, 0, kT0)
                                  << QByteArray("(1700000000.123456) can0 00000001#R R\n");
    // The digit after ## carries the flags: 1 here with bit rate switch, 0 in the padded row
    // without.
    QTest::newRow("log FD with BRS") << log << fd
                                     << QByteArray("(1700000000.123468) can0 7FF##1A5A5A5A5A5A5A5A5A5A5A5A5 R\n");
    // Ten bytes are written as twelve: the last four hex digits are the zero padding.
    QTest::newRow("log FD padded") << log << oddFd
                                   << QByteArray("(1700000000.123456) can0 00000010##0010101010101010101010000 R\n");
    QTest::newRow("log empty at the epoch") << log << empty << QByteArray("(0000000000.000000) can0 000# R\n");
    // ASC times count from the start truncated to the millisecond: kT0 ends in .123456, and 123456
    // − 123000 gives 0.000456. Channels are written 1-based.
    QTest::newRow("asc classic") << asc << classic
                                 << QByteArray("   0.000456 1  123             Rx   d 4 DE AD BE EF\n");
    // An extended identifier is marked by a trailing x, and channel 1 is written as 2.
    QTest::newRow("asc extended sent on CAN2")
        << asc << extendedSent << QByteArray("   1.000457 2  1ABCDEFx        Tx   d 1 11\n");
    QTest::newRow("asc remote") << asc << remoteFrame(0x123, false, 4, kT0)
                                << QByteArray("   0.000456 1  123             Rx   r 4\n");
    // "1 0 9 12": BRS set, then 0, then the CAN FD DLC 9, which stands for 12 bytes.
    QTest::newRow("asc FD with BRS")
        << asc << fd
        << QByteArray(
               "   0.000468 CANFD   1 Rx        7FF                                   1 0 9 12 A5 A5 A5 A5 A5 A5 "
               "A5 A5 A5 A5 A5 A5        0    0     3000        0        0        0        0        0\n");
    // Length 10 is padded to 12 with 00 00 and written with DLC 9, BRS 0.
    QTest::newRow("asc FD padded")
        << asc << oddFd
        << QByteArray(
               "   0.000456 CANFD   1 Rx        10x                                   0 0 9 12 01 01 01 01 01 01 "
               "01 01 01 01 00 00        0    0     1000        0        0        0        0        0\n");
}

// The exact lines, beyond what the peer readers check: they accept more than they should.
void TestTraces::writtenLines()
{
    QFETCH(TraceFormat, format);
    QFETCH(CanDisplayFrame, frame);
    QFETCH(QByteArray, line);
    const std::unique_ptr<TraceFormatter> formatter = makeTraceFormatter(format);
    // begin is called only to set the time base; its header bytes are dropped.
    formatter->begin(kT0);
    // Starting from "kept" checks that append adds at the end of the buffer and leaves what is
    // already there.
    QByteArray out = "kept";
    formatter->append(frame, out);
    QCOMPARE(out, "kept" + line);
}

void TestTraces::ascHeaderAndEnd()
{
    // kT0 is 22:13:20.123456 UTC, written as 10:13:20.123 pm: a twelve-hour clock, milliseconds
    // truncated.
    const QByteArray expected = "date Tue Nov 14 10:13:20.123 pm 2023\n"
                                "base hex  timestamps absolute\n"
                                "internal events logged\n"
                                "Begin Triggerblock Tue Nov 14 10:13:20.123 pm 2023\n"
                                "   0.000000 Start of measurement\n"
                                "End TriggerBlock\n";
    // With no frames, the ASC output is just the header and the end.
    QCOMPARE(formatted(TraceFormat::VectorAsc, {}, kT0), expected);
    // A candump log has neither header nor end.
    QCOMPARE(formatted(TraceFormat::CandumpLog, {}, kT0), QByteArray());
    // Midnight and noon in the twelve-hour clock, and their way back.
    QCOMPARE(ascDateText(1699920000000000), QByteArray("Tue Nov 14 12:00:00.000 am 2023"));
    QCOMPARE(ascDateText(1699963200999000), QByteArray("Tue Nov 14 12:00:00.999 pm 2023"));
    QCOMPARE(readAscDate("Tue Nov 14 12:00:00.000 am 2023"), std::optional<int64_t>(1699920000000000));
    QCOMPARE(readAscDate("Tue Nov 14 12:00:00.999 pm 2023"), std::optional<int64_t>(1699963200999000));
}

// python-can reads the files (tst_tracepeers); this holds the bytes that it does not check.
void TestTraces::blfLayout()
{
    const QByteArray bytes = blfFile(
        {frame(FrameProtocol::Can, 0x123, false, QByteArray::fromHex("dead"), kT0),
         frame(FrameProtocol::CanFdBrs, 0x1ABCDEF, true, QByteArray(12, '\x11'), kT0 + 1500, 1, FrameDirection::Sent)});
    // The header is 144 bytes, as stored at offset 4. The offset 16 field must equal the file's
    // size.
    QCOMPARE(bytes.left(4), QByteArray("LOGG"));
    QCOMPARE(at<quint32>(bytes, 4), 144u);
    QCOMPARE(at<quint64>(bytes, 16), quint64(bytes.size()));
    // 144 header + 32 container header + 48 CAN_MESSAGE + 116 CAN_FD_MESSAGE.
    QCOMPARE(at<quint64>(bytes, 24), quint64(144 + 32 + 48 + 116));
    // Two frames.
    QCOMPARE(at<quint32>(bytes, 32), 2u);
    // Start and end as SYSTEMTIME: Tuesday 2023-11-14 22:13:20.123 and .124.
    const quint16 start[] = {2023, 11, 2, 14, 22, 13, 20, 123};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(at<quint16>(bytes, 40 + 2 * i), start[i]);
        QCOMPARE(at<quint16>(bytes, 56 + 2 * i), quint16(i == 7 ? 124 : start[i]));
    }

    // The only container follows the 144-byte header.
    const QByteArray container = bytes.mid(144);
    QCOMPARE(container.left(4), QByteArray("LOBJ"));
    // A header of 16 bytes and object type 10, the log container; its object size is at offset 8.
    QCOMPARE(at<quint16>(container, 4), 16);
    QCOMPARE(at<quint32>(container, 12), 10u);
    const quint32 objectSize = at<quint32>(container, 8);
    QCOMPARE(144 + objectSize + objectSize % 4, quint32(bytes.size()));
    QCOMPARE(at<quint16>(container, 16), 2); // zlib
    // The uncompressed size of the objects, at offset 24.
    const quint32 size = at<quint32>(container, 24);
    QCOMPARE(size, 48u + 116u);
    char sizeBigEndian[4];
    qToBigEndian(size, sizeBigEndian);
    // qUncompress expects a 4-byte big-endian length before the zlib data, which starts 32 bytes
    // into the container.
    const QByteArray objects = qUncompress(QByteArray(sizeBigEndian, 4) + container.mid(32, objectSize - 32));
    // Compared as spaced hex so that a mismatch shows the byte. Times count from the millisecond
    // start: 456 µs = 456000 ns, and 456 + 1500 µs = 1956000 ns. The extended identifier 0x1ABCDEF
    // is stored with its top bit set (81abcdef), and the FD data field is 64 bytes: 12 data bytes,
    // then 52 zeros.
    QCOMPARE(objects.toHex(' '),
             QByteArray::fromHex("4c4f424a 2000 0100 30000000 01000000" // LOBJ, sizes, CAN_MESSAGE
                                 "02000000 0000 0000 40f5060000000000"  // in ns: 456000
                                 "0100 00 02 23010000 dead000000000000")
                     .toHex(' ')
                 + ' '
                 + QByteArray::fromHex("4c4f424a 2000 0100 74000000 64000000" // CAN_FD_MESSAGE
                                       "02000000 0000 0000 a0d81d0000000000"  // 1956000
                                       "0200 01 09 efcdab81 00000000 00 03 0c 0000000000")
                       .toHex(' ')
                 + ' ' + (QByteArray(12, '\x11') + QByteArray(52, '\0')).toHex(' '));
}

void TestTraces::blfContainersStayWithinTheirSize()
{
    std::vector<CanDisplayFrame> frames;
    // Each CAN_FD_MESSAGE is 116 bytes, so 3000 frames give 348000 object bytes to be split over
    // containers. Identifiers stay within 11 bits.
    for (int i = 0; i < 3000; ++i)
        frames.push_back(frame(FrameProtocol::CanFd, uint32_t(i % 0x800), false, QByteArray(64, char(i)), kT0 + i));
    const QByteArray bytes = blfFile(frames);
    qsizetype position = 144;
    int containers = 0;
    quint64 objectBytes = 0;
    while (position < bytes.size()) {
        // Every block walked from the header on must be a log container.
        QCOMPARE(at<quint32>(bytes, position + 12), 10u);
        const quint32 size = at<quint32>(bytes, position + 24);
        // No container may hold more uncompressed bytes than kContainerBytes.
        QVERIFY(size <= quint32(BlfFormatter::kContainerBytes));
        objectBytes += size;
        ++containers;
        const quint32 objectSize = at<quint32>(bytes, position + 8);
        // The next container starts after objectSize + objectSize % 4 bytes, the same step
        // blfLayout checks against the file end.
        position += objectSize + objectSize % 4;
    }
    // Landing exactly on the end shows there is no partial or trailing block.
    QCOMPARE(position, bytes.size());
    QCOMPARE(objectBytes, 3000u * 116u);
    // Three containers follow from 348000 object bytes and the kContainerBytes limit.
    QCOMPARE(containers, 3);
    // The header counts frames, not containers.
    QCOMPARE(at<quint32>(bytes, 32), 3000u);
}

void TestTraces::roundTrip_data()
{
    QTest::addColumn<TraceFormat>("format");
    QTest::newRow("candump log") << TraceFormat::CandumpLog;
    QTest::newRow("ASC") << TraceFormat::VectorAsc;
}

// Every frame of the sample comes back from the file exactly, time to the microsecond.
void TestTraces::roundTrip()
{
    QFETCH(TraceFormat, format);
    const std::vector<CanDisplayFrame> frames = sampleFrames();
    QTemporaryDir dir;
    // The first sample frame has the smallest time, so ASC offsets start at its millisecond.
    const QString path =
        writeFile(dir, "trace" + traceFormatExtension(format), formatted(format, frames, frames.front().timeUs));
    QString error;
    const std::unique_ptr<TraceSource> source = openTraceFile(path, error);
    QVERIFY2(source, qPrintable(error));
    // Progress is 0 before the first read and exactly 1 after the last.
    QCOMPARE(source->progress(), 0.0);
    QStringList read;
    while (const std::optional<CanDisplayFrame> f = source->next())
        read << describe(*f);
    QStringList expected;
    for (const CanDisplayFrame& f : frames)
        expected << describe(f);
    QCOMPARE(read, expected);
    QCOMPARE(source->skippedLines(), 0);
    QCOMPARE(source->progress(), 1.0);
    QVERIFY(source->error().isEmpty());
    // Once at the end, next stays empty.
    QVERIFY(!source->next());
}

void TestTraces::ascFramesBeforeTheStartStayAtTheStart()
{
    // ASC times cannot go below the start, so a frame 5 ms early is written at 0.000000.
    const CanDisplayFrame early = frame(FrameProtocol::Can, 1, false, {}, kT0 - 5000);
    const QByteArray bytes = formatted(TraceFormat::VectorAsc, {early}, kT0);
    QVERIFY(bytes.contains("\n   0.000000 1  1 "));
}

void TestTraces::candumpLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("results");

    // Fewer than six fraction digits are scaled: (0.5) is 500000 µs. Eight identifier digits make
    // a frame extended even for 5. A missing direction reads as R, and the flags digit 3 after ##
    // gives BRS.
    QTest::newRow("what candump writes") << QStringList{"(1700000000.123456) can0 123#DEADBEEF",
                                                        "(1700000000.000001) vcan1 1ABCDEF0#", "(0.5) slcan0 7FF#R",
                                                        "(1.000000) can1 001#r8 T", "(2.1) can0 00000005##3AABB"}
                                         << QStringList{"0 R CAN 123 4 deadbeef @1700000000123456",
                                                        "1 R CAN 1abcdef0x 0  @1700000000000001",
                                                        "0 R CAN 7ff r0  @500000", "1 T CAN 1 r8  @1000000",
                                                        "0 R BRS 5x 2 aabb @2100000"};
    // Tabs separate like spaces, a trailing CR is dropped, and blank lines are "other", not
    // malformed.
    QTest::newRow("dots between bytes, lowercase, tabs and CRLF")
        << QStringList{"(1.000001)\tcan0\t0ab#de.ad.be.ef R\r", "  ", ""}
        << QStringList{"0 R CAN ab 4 deadbeef @1000001", "other", "other"};
    // An error frame line reads as "other", not as a frame.
    QTest::newRow("error frames are no frames")
        << QStringList{"(1.0) can0 20000080#0000000000000000"} << QStringList{"other"};
    // Among them: a channel beyond can1, seconds without a fraction "(1)", eleven digits of
    // seconds, and a CAN FD length of 10, which is no valid FD length.
    QTest::newRow("malformed") << QStringList{"(1.0) can0 1234#11",           // identifier of 4 digits
                                              "(1.0) can0 800#11",            // standard identifier too large
                                              "(1.0) can0 123#112",           // half a byte
                                              "(1.0) can0 123#112233445566778899", // classic beyond 8
                                              "(1.0) can0 123##1" + QString(20, 'A'), // CAN FD of 10 bytes
                                              "(1.0) can0 123#R9",
                                              "(1.0) can0 123#Rx",
                                              "(1.0) can0 123##",
                                              "(1.0) can0 123##G",
                                              "(1.0) can2 123#11",
                                              "(1.0) can10 123#11",
                                              "1.0 can0 123#11",
                                              "(1.0 can0 123#11",
                                              "(1.0) can0",
                                              "(1.0) can0 12311",
                                              "(x.0) can0 123#11",
                                              "(1) can0 123#11",
                                              "(12345678901.0) can0 123#"}
                               << QStringList(18, "malformed");
}

void TestTraces::candumpLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, results);
    CandumpLineReader reader;
    QCOMPARE(readLines(reader, lines), results);
}

void TestTraces::ascLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("results");

    // The Begin TriggerBlock time, 22:13:21.000, replaces the date line's time as the base: 0.5 s
    // later is 1700000001500000.
    const QString start = "date Tue Nov 14 10:13:20.123 pm 2023";
    QTest::newRow("header, trigger block and frames")
        << QStringList{start,
                       "base hex  timestamps absolute",
                       "// version 13.0.0",
                       "Begin TriggerBlock Tue Nov 14 10:13:21.000 pm 2023",
                       "   0.000000 Start of measurement",
                       "   0.500000 1  1F              Rx   d 2 0A 0b  Length = 1 BitCount = 2 ID = 31",
                       "   0.500001 2  18FEF100x       Tx   r",
                       "   0.500002 1  ErrorFrame",
                       "   0.500003 1  Statistic: D 1 R 0 XD 1 XR 0 E 0 O 0 B 0.27%",
                       "   0.600000 CANFD   2 Rx        3ff  Cells                     1 0 9 12 00 01 02 03 04 05 06 "
                       "07 08 09 0a 0b   102203  559   303000",
                       "   0.700000 CANFD   1 Tx   5x   0 0 0  0   0 0",
                       "   0.800000 CANFD   1 Rx ErrorFrame Not Acknowledge error",
                       "End TriggerBlock"}
        << QStringList{"other",
                       "other",
                       "other",
                       "other",
                       "other",
                       "0 R CAN 1f 2 0a0b @1700000001500000",
                       "1 T CAN 18fef100x r0  @1700000001500001",
                       "other",
                       "other",
                       "1 R BRS 3ff 12 000102030405060708090a0b @1700000001600000",
                       "0 T FD 5x 0  @1700000001700000",
                       "other",
                       "other"};
    // Decimal bytes (255 gives ff) and relative times: the second 0.1 adds to the first, giving
    // 0.2 s past the base.
    QTest::newRow("decimal base, steps, German month, 24 hours")
        << QStringList{"date Di Okt 14 22:13:20 2023", "base dec  timestamps relative",
                       "   0.100000 1  2047            Rx   d 2 255 16", "   0.100000 2  256x            Rx   d 1 9"}
        << QStringList{"other", "other", "0 R CAN 7ff 2 ff10 @1697321600100000", "1 R CAN 100x 1 09 @1697321600200000"};
    // Without a date, times count from the reader's fallback: 1000000000 µs + 1 s = 1001000000.
    QTest::newRow("no date: counted from the fallback")
        << QStringList{"base hex  timestamps absolute", "   1.000000 1  1 Rx d 0"}
        << QStringList{"other", "0 R CAN 1 0  @1001000000"};
    // After the date line, anything the reader does not know, even "Begin Tables" and free text,
    // is malformed.
    QTest::newRow("malformed") << QStringList{start,
                                              "   1.0 3  1 Rx d 0",   // channel 3
                                              "   1.0 1  800 Rx d 0", // standard identifier too large
                                              "   1.0 1  1 Rx d 8 00 01",
                                              "   1.0 1  1 Rx d 8 00 01 02 03 04 05 06 100",
                                              "   1.0 1  1 Rx q 0",
                                              "   1.0 1  1 Rx d",
                                              "   1.0 CANFD 1 Rx 1 1 0 9 12 00",
                                              "   1.0 CANFD 1 Rx 1 Name 2 0 1 1 00",
                                              "   1.0 CANFD 1 Rx 1 1 0 f 65 00",
                                              "   1.0 CANFD 0 Rx 1 1 0 1 1 00",
                                              "   1.0 CANFD 1 Rx 1",
                                              "Begin Tables",
                                              "garbage"}
                               << (QStringList{"other"} + QStringList(13, "malformed"));
}

void TestTraces::ascLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, results);
    // 1000000000 µs is the base used when no date line has been read.
    AscLineReader reader(1000000000);
    QCOMPARE(readLines(reader, lines), results);
}

void TestTraces::tableLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("results");

    // Saved at 2023-11-14 22:13:20 UTC (1699999999+1 s).
    QTest::newRow("rows of the window")
        << QStringList{"计数,时间,通道,接收/发送,协议,帧ID,帧格式,帧类型,数据长度,Data,",
                       "1,22:13:19.250,1,接收,CAN,0x100,标准帧,数据帧,8,00 00 00 00 00 00 00 00 ,",
                       "2,22:13:19.251,2,发送,CANFD 加速,0x1abcdef,扩展帧,数据帧,12,00 01 02 03 04 05 06 07 08 09 0a "
                       "0b ,",
                       "3,22:13:19.252,1,接收,CANFD,0x7ff,标准帧,数据帧,0,,",
                       "4,22:13:19.253,2,接收,CAN,0x5,扩展帧,远程帧,4,,"}
        << QStringList{"other", "0 R CAN 100 8 0000000000000000 @1699999999250000",
                       "1 T BRS 1abcdefx 12 000102030405060708090a0b @1699999999251000",
                       "0 R FD 7ff 0  @1699999999252000", "1 R CAN 5x r4  @1699999999253000"};
    // 23:59:59.999 is later than the save time, so it falls on the day before (1699919999999000).
    // 00:00:00.000 is earlier, so it stays on the save day, at its midnight.
    QTest::newRow("later than the save: the day before")
        << QStringList{"1,23:59:59.999,1,接收,CAN,0x1,标准帧,数据帧,0,,",
                       "2,00:00:00.000,1,接收,CAN,0x1,标准帧,数据帧,0,,"}
        << QStringList{"0 R CAN 1 0  @1699919999999000", "0 R CAN 1 0  @1699920000000000"};
    QTest::newRow("malformed")
        << QStringList{"1,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,8,a,b,", // a text row with a comma
                       "1,12:00:00.000,3,接收,CAN,0x100,标准帧,数据帧,0,,",
                       "1,12:00:00,1,接收,CAN,0x100,标准帧,数据帧,0,,",
                       "1,12:00:00.000,1,收到,CAN,0x100,标准帧,数据帧,0,,",
                       "1,12:00:00.000,1,接收,CAN,100,标准帧,数据帧,0,,",
                       "1,12:00:00.000,1,接收,CAN,0x800,标准帧,数据帧,0,,",
                       "1,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,9,00 00 00 00 00 00 00 00 00 ,",
                       "1,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,2,00 0 ,",
                       "1,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,2,00 00,",
                       "1,12:00:00.000,1,接收,CAN,0x100,标准帧,远程帧,1,00 ,",
                       "1,12:00:00.000,1,接收,CAN,0x100,标准帧,数据帧,0"}
        << QStringList(11, "malformed");
}

void TestTraces::tableLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, results);
    // The save time, 1700000000 s, decides which day a time of day belongs to.
    TableLineReader reader(QDateTime::fromSecsSinceEpoch(1700000000));
    QCOMPARE(readLines(reader, lines), results);
}

// The reader follows the texts that the record window writes, whatever they become.
void TestTraces::tableRowsOfTheRecordWindowReadBack()
{
    // A different save time, with the expected times derived by the same day rule below.
    TableLineReader reader(QDateTime::fromSecsSinceEpoch(1800000000));
    for (const CanDisplayFrame& f : sampleFrames()) {
        // Joined and ended with a comma, like each saved row.
        const QByteArray line = frameRowTexts(FrameRecord{f, 7}).join(',').toUtf8() + ",";
        CanDisplayFrame read{};
        QCOMPARE(reader.read(line, read), TraceLine::Frame);
        CanDisplayFrame expected = f;
        // The table keeps the local time of day to the millisecond.
        const QDateTime day = QDateTime::fromMSecsSinceEpoch(1800000000000);
        // Dividing by 1000 drops the microseconds, which the table does not keep.
        const QTime clock = QDateTime::fromMSecsSinceEpoch(f.timeUs / 1000).time();
        expected.timeUs = QDateTime(day.date(), clock).toMSecsSinceEpoch() * 1000;
        // A clock later than the save time belongs to the day before: one day is 86400000000 µs.
        if (clock > day.time())
            expected.timeUs -= 86400000000;
        QCOMPARE(describe(read), describe(expected));
    }
}

void TestTraces::sourceSkipsAndCountsBadLines()
{
    QTemporaryDir dir;
    // The byte order mark must not spoil the first frame. Three lines are skipped: "bad", the
    // over-long A line and the B line. The empty line is not counted, and the last line is read
    // without a line end.
    QByteArray bytes = "\xEF\xBB\xBF(1.0) can0 001#11\n" // a byte order mark first
                       "(1.0) can0 bad\n"
        + QByteArray(3 * LineTraceSource::kMaxLineLength, 'A') + "\n" + "(2.0) can1 002#22\n\n"
        + QByteArray(LineTraceSource::kMaxLineLength, 'B') + "\n" + "(3.0) can0 003#33"; // no line end at the end
    const QString path = writeFile(dir, "mixed.log", bytes);
    QString error;
    const std::unique_ptr<TraceSource> source = openTraceFile(path, error);
    QVERIFY2(source, qPrintable(error));
    QStringList read;
    double progress = source->progress();
    while (const std::optional<CanDisplayFrame> f = source->next()) {
        read << describe(*f);
        // Progress rises with every frame read.
        QVERIFY(source->progress() > progress);
        progress = source->progress();
    }
    QCOMPARE(read, (QStringList{"0 R CAN 1 1 11 @1000000", "1 R CAN 2 1 22 @2000000", "0 R CAN 3 1 33 @3000000"}));
    QCOMPARE(source->skippedLines(), 3);
    QCOMPARE(source->progress(), 1.0);
    QVERIFY(source->error().isEmpty());
}

void TestTraces::openingFailuresAreExplained()
{
    QTemporaryDir dir;
    QString error;
    // A .blf file is written but cannot be opened; the error names the file and the extensions
    // that can be read.
    QVERIFY(!openTraceFile(writeFile(dir, "trace.blf", "x"), error));
    QCOMPARE(error, QStringLiteral("不支持的文件类型：trace.blf（支持 .log、.asc、.txt、.csv）"));
    QVERIFY(!openTraceFile(writeFile(dir, "trace.mf4", "x"), error));
    QCOMPARE(error, QStringLiteral("不支持的文件类型：trace.mf4（支持 .log、.asc、.txt、.csv）"));
    const QString missing = dir.filePath("missing.asc");
    QVERIFY(!openTraceFile(missing, error));
    QCOMPARE(error, QStringLiteral("无法读取文件：") + missing);

    // A directory with a trace name fails the same way as a missing file.
    QVERIFY(QDir(dir.path()).mkdir("folder.log"));
    QVERIFY(!openTraceFile(dir.filePath("folder.log"), error));
    QCOMPARE(error, QStringLiteral("无法读取文件：") + dir.filePath("folder.log"));

    // A looped replay opens the file afresh each pass and notices when it is gone.
    const QString path = writeFile(dir, "trace.csv", "1,00:00:00.000,1,接收,CAN,0x1,标准帧,数据帧,0,,\n");
    // Each call of the opener opens the file afresh, so the second call sees that it has been
    // removed.
    const TraceSourceOpener opener = traceFileOpener(path);
    std::unique_ptr<TraceSource> pass = opener(error);
    QVERIFY(pass && pass->next());
    QVERIFY(QFile::remove(path));
    QVERIFY(!opener(error));
    QCOMPARE(error, QStringLiteral("无法读取文件：") + path);
}

QTEST_GUILESS_MAIN(TestTraces)
#include "tst_traces.moc"
