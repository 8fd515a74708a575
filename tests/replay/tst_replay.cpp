#include "canbench/replay/replayclock.h"
#include "canbench/replay/replayplayer.h"
#include "canbench/sending/sentframes.h"
#include "tests/device/recordingvendorlibrary.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr int64_t kMs = 1000;

CanDisplayFrame frameAt(int64_t timeUs, uint32_t identifier, uint8_t channel = 0,
                        FrameProtocol protocol = FrameProtocol::Can)
{
    CanDisplayFrame frame{};
    frame.identifier = identifier;
    frame.channel = channel;
    frame.length = 2;
    frame.protocol = protocol;
    frame.data[0] = uint8_t(identifier);
    frame.data[1] = uint8_t(timeUs / kMs);
    frame.timeUs = timeUs;
    return frame;
}

// A trace held in memory; it can stop early with an error, as a file that vanishes does.
class FramesSource : public TraceSource {
public:
    FramesSource(std::vector<CanDisplayFrame> frames, qint64 skipped, int failAfter)
        : m_frames(std::move(frames))
        , m_skipped(skipped)
        , m_failAfter(failAfter)
    {
    }
    std::optional<CanDisplayFrame> next() override
    {
        if (m_next == m_failAfter) {
            m_error = QStringLiteral("文件已不存在。");
            return std::nullopt;
        }
        if (m_next >= int(m_frames.size()))
            return std::nullopt;
        return m_frames[m_next++];
    }
    qint64 skippedLines() const override { return m_skipped; }
    double progress() const override { return m_frames.empty() ? 1.0 : double(m_next) / m_frames.size(); }
    QString error() const override { return m_error; }

private:
    std::vector<CanDisplayFrame> m_frames;
    qint64 m_skipped;
    int m_failAfter;
    int m_next = 0;
    QString m_error;
};

TraceSourceOpener openerOf(std::vector<CanDisplayFrame> frames, qint64 skipped = 0, int failAfter = -1)
{
    return [=](QString&) { return std::make_unique<FramesSource>(frames, skipped, failAfter); };
}

} // namespace

class TestReplay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clockPlacesTraceTimes_data();
    void clockPlacesTraceTimes();
    void framesGoOutInOrderNeverBeforeTheirGap();
    void channelsMapAndIdentifiersChoose();
    void canFdFramesOnAClassicFamilyAreCountedNotSent();
    void pausedReplaySendsNothingUntilResumed();
    void loopPlaysTheTraceAgain();
    void traceEndingInErrorTellsWhy();
    void unopenableOrEmptyTraceIsRefused();
    void identifierListText_data();
    void identifierListText();

private:
    std::vector<RecordingVendorLibrary::Sent> playToEnd(ReplayPlayer& player, const TraceSourceOpener& opener,
                                                        const ReplaySettings& settings, QString* error = nullptr);
    std::unique_ptr<RecordingVendorLibrary> m_library;
};

void TestReplay::init()
{
    m_library.reset();
    m_library = std::make_unique<RecordingVendorLibrary>();
    QCOMPARE(m_library->openDevice(kUsbCan2DeviceType, 0, 0), 1u);
}

void TestReplay::cleanup()
{
    m_library.reset();
}

std::vector<RecordingVendorLibrary::Sent> TestReplay::playToEnd(ReplayPlayer& player, const TraceSourceOpener& opener,
                                                                const ReplaySettings& settings, QString* error)
{
    player.setTarget({CanDeviceType::UsbCan2, 0, nullptr});
    QSignalSpy finished(&player, &ReplayPlayer::finished);
    QString openError;
    [&] { QVERIFY2(player.start(opener, settings, openError), qPrintable(openError)); }();
    [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000); }();
    if (error && !finished.isEmpty())
        *error = finished.first().first().toString();
    return m_library->sent();
}

// Trace times fall on the monotonic clock at the trace's gaps divided by the speed; a pause
// holds the position, and a new speed applies from the position reached.
void TestReplay::clockPlacesTraceTimes_data()
{
    QTest::addColumn<double>("speed");
    QTest::addColumn<int64_t>("traceUs");
    QTest::addColumn<int64_t>("dueNs");
    // Started with trace time 1000 µs at 5,000,000 ns.
    QTest::newRow("real time") << 1.0 << int64_t(21000) << int64_t(25000000);
    QTest::newRow("twice as fast") << 2.0 << int64_t(21000) << int64_t(15000000);
    QTest::newRow("a tenth") << 0.1 << int64_t(2000) << int64_t(15000000);
    QTest::newRow("earlier than the start") << 1.0 << int64_t(0) << int64_t(4000000);
}

void TestReplay::clockPlacesTraceTimes()
{
    QFETCH(double, speed);
    QFETCH(int64_t, traceUs);
    QFETCH(int64_t, dueNs);
    ReplayClock clock;
    clock.start(1000, 5000000, speed);
    QCOMPARE(clock.dueNs(traceUs), dueNs);
    QCOMPARE(clock.positionUs(dueNs), traceUs);

    // Paused 10 ms after the start for 1 s: everything after moves by that second.
    clock.pause(15000000);
    const int64_t pausedAt = clock.positionUs(15000000);
    QCOMPARE(clock.positionUs(500000000), pausedAt);
    clock.resume(1015000000);
    QCOMPARE(clock.positionUs(1015000000), pausedAt);
    QCOMPARE(clock.dueNs(traceUs), std::max<int64_t>(dueNs + 1000000000, 1015000000 - (pausedAt - traceUs) * 1000));

    // Doubling the speed halves the time to what is still ahead.
    clock.setSpeed(speed * 2, 1015000000);
    QCOMPARE(clock.dueNs(pausedAt + 10000), 1015000000 + int64_t(10000000 / (speed * 2)));
}

// The recorded gaps are kept: no frame goes out before its gap to the first frame has
// passed (how closely they are kept is measured by the replay benchmark), and the frames keep their order and bytes.
// Each one is shown as sent.
void TestReplay::framesGoOutInOrderNeverBeforeTheirGap()
{
    const std::vector<CanDisplayFrame> trace{frameAt(1000 * kMs, 0x100), frameAt(1020 * kMs, 0x101),
                                             frameAt(1020 * kMs, 0x102), frameAt(1060 * kMs, 0x103),
                                             frameAt(1100 * kMs, 0x104)};
    for (const double speed : {1.0, 4.0}) {
        init();
        ReplayPlayer player;
        SentFrames shown;
        player.setSentFrames(&shown);
        ReplaySettings settings;
        settings.speed = speed;
        const auto sent = playToEnd(player, openerOf(trace), settings);
        QCOMPARE(sent.size(), trace.size());
        for (size_t i = 0; i < trace.size(); ++i) {
            QCOMPARE(sent[i].frame.ID, trace[i].identifier);
            QCOMPARE(sent[i].frame.Data[1], trace[i].data[1]);
            const int64_t recordedNs = (trace[i].timeUs - trace[0].timeUs) * 1000;
            // The first frame's own send took a few microseconds after the clock started.
            QVERIFY2(sent[i].atNs - sent[0].atNs >= int64_t(recordedNs / speed) - 1000000,
                     qPrintable(QStringLiteral("frame %1 at speed %2 went out early").arg(i).arg(speed)));
        }
        const SentFrames::Taken taken = shown.take();
        QCOMPARE(taken.frames.size(), trace.size());
        QCOMPARE(taken.frames[3].direction, FrameDirection::Sent);
        QCOMPARE(player.progress().sent, qint64(trace.size()));
        QCOMPARE(player.progress().fileShare, 1.0);
        QVERIFY(player.progress().positionUs >= 100 * kMs);
        QVERIFY(!player.isPlaying());
        cleanup();
    }
}

void TestReplay::channelsMapAndIdentifiersChoose()
{
    const std::vector<CanDisplayFrame> trace{frameAt(0, 0x10, 0), frameAt(1 * kMs, 0x20, 1), frameAt(2 * kMs, 0x30, 0),
                                             frameAt(3 * kMs, 0x10, 1), frameAt(4 * kMs, 0x10, 0)};
    struct Case {
        std::array<int, 2> map;
        std::set<uint32_t> identifiers;
        std::vector<std::pair<uint32_t, int>> expected;  // identifier, device channel
    };
    const Case cases[] = {
        {{0, 1}, {}, {{0x10, 0}, {0x20, 1}, {0x30, 0}, {0x10, 1}, {0x10, 0}}},
        {{1, 0}, {}, {{0x10, 1}, {0x20, 0}, {0x30, 1}, {0x10, 0}, {0x10, 1}}},
        {{1, ReplaySettings::kNotPlayed}, {}, {{0x10, 1}, {0x30, 1}, {0x10, 1}}},
        {{0, 0}, {0x10}, {{0x10, 0}, {0x10, 0}, {0x10, 0}}},
    };
    for (const Case& c : cases) {
        init();
        ReplayPlayer player;
        ReplaySettings settings;
        settings.deviceChannelOf = c.map;
        settings.identifiers = c.identifiers;
        const auto sent = playToEnd(player, openerOf(trace), settings);
        std::vector<std::pair<uint32_t, int>> got;
        for (const auto& s : sent)
            got.emplace_back(s.frame.ID, s.channel);
        QCOMPARE(got, c.expected);
        cleanup();
    }
}

void TestReplay::canFdFramesOnAClassicFamilyAreCountedNotSent()
{
    ReplayPlayer player;
    const auto sent = playToEnd(player,
                                openerOf({frameAt(0, 0x1, 0, FrameProtocol::CanFdBrs), frameAt(kMs, 0x2),
                                          frameAt(2 * kMs, 0x3, 0, FrameProtocol::CanFd)}),
                                ReplaySettings{});
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].frame.ID, 0x2u);
    QCOMPARE(player.progress().notSent, qint64(2));
}

void TestReplay::pausedReplaySendsNothingUntilResumed()
{
    ReplayPlayer player;
    player.setTarget({CanDeviceType::UsbCan2, 0, nullptr});
    QSignalSpy finished(&player, &ReplayPlayer::finished);
    QString error;
    QVERIFY(player.start(openerOf({frameAt(0, 0x1), frameAt(200 * kMs, 0x2), frameAt(210 * kMs, 0x3)}),
                         ReplaySettings{}, error));
    player.setPaused(true);
    // At most the first frame, due at once, went out; the rest waits for as long as it stays
    // paused, however long that is past their time.
    QTest::qWait(400);
    QVERIFY(player.isPaused());
    QVERIFY(m_library->sent().size() <= 1);
    const int64_t positionUs = player.progress().positionUs;
    QVERIFY(positionUs < 200 * kMs);
    player.setPaused(false);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    QCOMPARE(m_library->sent().size(), size_t(3));
}

void TestReplay::loopPlaysTheTraceAgain()
{
    ReplayPlayer player;
    player.setTarget({CanDeviceType::UsbCan2, 0, nullptr});
    ReplaySettings settings;
    settings.loop = true;
    settings.speed = ReplaySettings::kMaxSpeed;
    QString error;
    QVERIFY(player.start(openerOf({frameAt(0, 0x1), frameAt(10 * kMs, 0x2)}), settings, error));
    QTRY_VERIFY(player.progress().pass >= 3);
    player.stop();
    QVERIFY(!player.isPlaying());
    const auto sent = m_library->sent();
    QVERIFY(sent.size() >= 4);
    for (size_t i = 0; i < sent.size(); ++i)
        QCOMPARE(sent[i].frame.ID, i % 2 ? 0x2u : 0x1u);
}

// A file that vanishes mid-replay ends the replay with its reason, after the frames read.
void TestReplay::traceEndingInErrorTellsWhy()
{
    ReplayPlayer player;
    QString error;
    const auto sent = playToEnd(player, openerOf({frameAt(0, 0x1), frameAt(kMs, 0x2), frameAt(2 * kMs, 0x3)}, 4, 2),
                                ReplaySettings{}, &error);
    QCOMPARE(sent.size(), size_t(2));
    QCOMPARE(error, QStringLiteral("文件已不存在。"));
    QCOMPARE(player.progress().skippedLines, qint64(4));
}

void TestReplay::unopenableOrEmptyTraceIsRefused()
{
    ReplayPlayer player;
    QString error;
    QVERIFY(!player.start([](QString& why) {
        why = QStringLiteral("无法打开");
        return std::unique_ptr<TraceSource>();
    }, ReplaySettings{}, error));
    QCOMPARE(error, QStringLiteral("无法打开"));
    QVERIFY(!player.isPlaying());

    // A trace with nothing to play ends at once with a reason, also when looping.
    ReplaySettings looping;
    looping.loop = true;
    looping.identifiers = {0x7FF};
    QString finishedError;
    QCOMPARE(playToEnd(player, openerOf({frameAt(0, 0x1)}), looping, &finishedError).size(), size_t(0));
    QVERIFY(!finishedError.isEmpty());
}

void TestReplay::identifierListText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<uint>>("identifiers");
    QTest::newRow("empty is every identifier") << QString(" ") << true << QList<uint>{};
    QTest::newRow("spaces and commas") << QString("123, 18ff50e5 0x7") << true << QList<uint>{0x7, 0x123, 0x18FF50E5};
    QTest::newRow("zero is an identifier") << QString("0") << true << QList<uint>{0};
    QTest::newRow("past 29 bits") << QString("20000000") << false << QList<uint>{};
    QTest::newRow("not hexadecimal") << QString("12G") << false << QList<uint>{};
}

void TestReplay::identifierListText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<uint>, identifiers);
    const std::optional<std::set<uint32_t>> read = readReplayIdentifiers(text);
    QCOMPARE(read.has_value(), valid);
    if (read)
        QCOMPARE(QList<uint>(read->begin(), read->end()), identifiers);
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
