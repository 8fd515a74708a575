#include "canbench/replay/replayplayer.h"

#include "canbench/frames/frameconversions.h"
#include "canbench/frames/frametime.h"
#include "canbench/sending/sentframes.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace {

// The thread sleeps on the condition in steps of at most this long, so that the position
// shown moves while it waits for a distant frame; the last stretch before a frame is due
// goes to the sending wait, which is precise.
constexpr int64_t kStepNs = 50000000;
constexpr int64_t kFinalApproachNs = 60000000;

} // namespace

ReplayPlayer::ReplayPlayer(QObject* parent)
    : QObject(parent)
{
}

ReplayPlayer::~ReplayPlayer()
{
    stop();
}

void ReplayPlayer::setTarget(const CanTarget& target)
{
    m_target.setDevice(target.type, target.deviceIndex);
    m_target.setVexCanFD(target.vexCanFD);
}

void ReplayPlayer::setSentFrames(SentFrames* sentFrames)
{
    std::lock_guard guard(m_sentFramesLock);
    m_sentFrames = sentFrames;
}

bool ReplayPlayer::start(const TraceSourceOpener& opener, const ReplaySettings& settings, QString& error)
{
    stop();
    std::unique_ptr<TraceSource> source = opener(error);
    if (!source)
        return false;
    m_opener = opener;
    m_settings = settings;
    m_settings.speed = std::clamp(settings.speed, ReplaySettings::kMinSpeed, ReplaySettings::kMaxSpeed);
    {
        std::lock_guard guard(m_lock);
        m_stopRequested = false;
        m_clock = ReplayClock{};
        m_clock.start(0, monotonicNs(), m_settings.speed);
    }
    m_positionUs = 0;
    m_fileShare = 0;
    m_sent = 0;
    m_notSent = 0;
    m_skippedLines = 0;
    m_pass = 1;
    m_playing = true;
    m_control.setRunning(true);
    m_thread = std::thread(&ReplayPlayer::run, this, std::move(source));
    return true;
}

void ReplayPlayer::stop()
{
    {
        std::lock_guard guard(m_lock);
        m_stopRequested = true;
    }
    m_changed.notify_all();
    m_control.setRunning(false);
    join();
}

void ReplayPlayer::join()
{
    if (m_thread.joinable())
        m_thread.join();
    m_playing = false;
}

void ReplayPlayer::setPaused(bool paused)
{
    {
        std::lock_guard guard(m_lock);
        if (paused)
            m_clock.pause(monotonicNs());
        else
            m_clock.resume(monotonicNs());
    }
    m_changed.notify_all();
}

void ReplayPlayer::setSpeed(double speed)
{
    {
        std::lock_guard guard(m_lock);
        m_clock.setSpeed(std::clamp(speed, ReplaySettings::kMinSpeed, ReplaySettings::kMaxSpeed), monotonicNs());
    }
    m_changed.notify_all();
}

bool ReplayPlayer::isPaused() const
{
    std::lock_guard guard(m_lock);
    return m_clock.isPaused();
}

ReplayPlayer::Progress ReplayPlayer::progress() const
{
    Progress out;
    out.positionUs = m_positionUs;
    out.fileShare = m_fileShare;
    out.sent = m_sent;
    out.notSent = m_notSent;
    out.skippedLines = m_skippedLines;
    out.pass = m_pass;
    return out;
}

void ReplayPlayer::run(std::unique_ptr<TraceSource> source)
{
    prepareSendingThread(true);
    QString error;
    while (true) {
        qint64 played = 0;
        if (!playPass(*source, played))
            break;
        error = source->error();
        if (error.isEmpty() && played == 0)
            error = tr("文件中没有可回放的帧。");
        if (!error.isEmpty() || !m_settings.loop)
            break;
        source = m_opener(error);
        if (!source)
            break;
        ++m_pass;
    }
    bool stopped;
    {
        std::lock_guard guard(m_lock);
        stopped = m_stopRequested;
    }
    m_playing = false;
    if (!stopped)
        emit finished(error);
}

// False once the replay was stopped.
bool ReplayPlayer::playPass(TraceSource& source, qint64& played)
{
    bool started = false;
    int64_t firstUs = 0;
    int64_t previousUs = 0;
    while (std::optional<CanDisplayFrame> frame = source.next()) {
        m_skippedLines = source.skippedLines();
        m_fileShare = source.progress();
        if (!m_settings.identifiers.empty() && !m_settings.identifiers.count(frame->identifier))
            continue;
        const int channel = frame->channel < m_settings.deviceChannelOf.size()
            ? m_settings.deviceChannelOf[frame->channel]
            : ReplaySettings::kNotPlayed;
        if (channel == ReplaySettings::kNotPlayed)
            continue;
        if (!started) {
            startPass(frame->timeUs);
            firstUs = previousUs = frame->timeUs;
            started = true;
        }
        if (!waitUntilDue(frame->timeUs, firstUs, (frame->timeUs - previousUs) * 1000))
            return false;
        previousUs = frame->timeUs;
        send(*frame, channel);
        ++played;
    }
    m_skippedLines = source.skippedLines();
    m_fileShare = source.progress();
    return true;
}

// The pass's first frame goes out now, at the speed and in the pause state the user set.
void ReplayPlayer::startPass(int64_t firstUs)
{
    std::lock_guard guard(m_lock);
    const int64_t now = monotonicNs();
    const bool paused = m_clock.isPaused();
    m_clock.start(firstUs, now, m_clock.speed());
    if (paused)
        m_clock.pause(now);
}

bool ReplayPlayer::waitUntilDue(int64_t traceUs, int64_t firstUs, int64_t gapNs)
{
    std::unique_lock lock(m_lock);
    while (!m_stopRequested) {
        const int64_t now = monotonicNs();
        m_positionUs = std::max<int64_t>(0, m_clock.positionUs(now) - firstUs);
        if (m_clock.isPaused()) {
            m_changed.wait_for(lock, std::chrono::nanoseconds(kStepNs));
            continue;
        }
        const int64_t due = m_clock.dueNs(traceUs);
        if (now >= due)
            return true;
        if (due - now > kFinalApproachNs) {
            m_changed.wait_for(lock, std::chrono::nanoseconds(std::min(kStepNs, due - now - kFinalApproachNs)));
            continue;
        }
        // A pause or a new speed during the last stretch is seen when it ends: the frame is
        // then held back or sent as the clock says.
        const auto gapOnBusNs = int64_t(double(gapNs) / m_clock.speed());
        lock.unlock();
        m_control.waitUntil(due, gapOnBusNs);
        lock.lock();
    }
    return false;
}

// A CAN FD frame goes out only on the CAN FD family; the others count it as not sent.
void ReplayPlayer::send(const CanDisplayFrame& frame, int channel)
{
    const CanTarget target = m_target.get();
    const bool canFd = frame.protocol != FrameProtocol::Can;
    if (canFd && target.type != CanDeviceType::CanFd) {
        ++m_notSent;
        return;
    }
    const VCI_CAN_OBJ classic = toCanObj(frame);
    const CanFdTransmitData fdRecord = toFdTransmitData(frame);
    const int64_t handedAtUs = frameClockNowUs();
    if (!transmitFrame(target, channel, classic, canFd ? &fdRecord : nullptr)) {
        ++m_notSent;
        return;
    }
    ++m_sent;
    std::lock_guard guard(m_sentFramesLock);
    if (m_sentFrames && canFd)
        m_sentFrames->addSent(fdRecord, channel, handedAtUs);
    else if (m_sentFrames)
        m_sentFrames->addSent(classic, channel, handedAtUs);
}

std::optional<std::set<uint32_t>> readReplayIdentifiers(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    std::set<uint32_t> identifiers;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint identifier = part.toUInt(&ok, 16);
        if (!ok || identifier > kCanIdMask)
            return std::nullopt;
        identifiers.insert(identifier);
    }
    return identifiers;
}
