// Full bus load through the workbench's receive path. Two channels of the CAN FD family
// carry 30,000 frames/s each for the given seconds (default 60): frames enter the CAN bus
// bridge just below the Qt CAN bus plugin (the virtualcan plugin's TCP relay cannot carry
// this rate on a 2-core machine), then go the real way: VexCanFD batches, the panel's
// receive path with counters, the aggregated table with 20 decoded database messages, and
// the record window recording into its 10,000-row cache. Both windows are shown, so they
// paint.
//
// Prints the sustained frames/s, the wait of posted events (percentiles), CPU share and
// memory, and checks that every frame was counted, that every aggregated row's count is
// right and that the record window holds the last rows in order. The "before" column holds
// this program's figures on the design before batching (commit ded83bd: this file on it),
// measured on the same machine.
//
// usage: bench_busload [seconds]

#include "busbridge/canbusbridge.h"
#include "canbench/dbc/candbc.h"
#include "canbench/panel/cantool.h"
#include "canbench/windows/scantracingw.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCanBusFrame>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kFramesPerSecondPerChannel = 30000;
constexpr int kDatabaseMessages = 20;
const char* kDbcFile = CANBENCH_DBC_CORPUS "/opendbc/opendbc_dbc_toyota_prius_2010_pt.dbc";

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long rssKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One channel's repeating pattern: the database messages as classic frames, classic frames
// of other identifiers and 64-byte FD frames. Bytes 4..7 of every frame carry the channel's
// sequence number, so that the record window's order can be checked.
struct Pattern {
    struct Kind {
        quint32 id;
        bool fd;
    };
    std::vector<Kind> kinds;
};

Pattern patternFor(int channel, const std::vector<quint32>& databaseIds)
{
    Pattern pattern;
    for (quint32 id : databaseIds)
        pattern.kinds.push_back({id, false});
    for (quint32 i = 0; i < 10; ++i)
        pattern.kinds.push_back({0x700u + i + 0x10u * quint32(channel), false});
    for (quint32 i = 0; i < 10; ++i)
        pattern.kinds.push_back({0x18DA0000u + i + 0x100u * quint32(channel), true});
    return pattern;
}

QCanBusFrame makeFrame(const Pattern::Kind& kind, quint32 sequence)
{
    QByteArray payload(kind.fd ? 64 : 8, '\0');
    for (int i = 0; i < 4; ++i)
        payload[4 + i] = char((sequence >> (24 - 8 * i)) & 0xFF);
    payload[0] = char(sequence & 0xFF);
    QCanBusFrame frame(kind.id, payload);
    frame.setExtendedFrameFormat(kind.id > 0x7FF);
    frame.setFlexibleDataRateFormat(kind.fd);
    frame.setBitrateSwitch(kind.fd);
    return frame;
}

// Records how long posted events wait before the GUI thread runs them.
class LatencyProbe : public QObject {
public:
    struct StampEvent : QEvent {
        explicit StampEvent(Clock::time_point at)
            : QEvent(QEvent::User)
            , postedAt(at)
        {
        }
        Clock::time_point postedAt;
    };

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        const double waitMs =
            std::chrono::duration<double, std::milli>(Clock::now() - static_cast<StampEvent*>(event)->postedAt).count();
        std::lock_guard guard(lock);
        waits.push_back(waitMs);
        return true;
    }

    void post()
    {
        const auto now = Clock::now();
        {
            std::lock_guard guard(lock);
            posted.push_back(now);
        }
        QCoreApplication::postEvent(this, new StampEvent(now));
    }

    // Events run in the order posted: those not run yet have waited at least until now.
    std::vector<double> waitsSoFar()
    {
        std::lock_guard guard(lock);
        std::vector<double> all = waits;
        const auto now = Clock::now();
        for (size_t i = waits.size(); i < posted.size(); ++i)
            all.push_back(std::chrono::duration<double, std::milli>(now - posted[i]).count());
        return all;
    }

    std::mutex lock;
    std::vector<double> waits;
    std::vector<Clock::time_point> posted;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p / 100.0 * double(values.size())))];
}

struct Figures {
    double sentPerSecond = 0;
    double sustainedPerSecond = 0;
    double p50 = 0, p99 = 0, worst = 0;
    double cpuPercent = 0;     // of one core, whole process
    double guiCpuPercent = 0;  // of one core, GUI thread
    double rssEarlyMb = 0, rssEndMb = 0, peakMb = 0;
    long long sent = 0, counted = 0;
    bool countsRight = false, rowsRight = false, recordRight = false;
};

// The design before batching, measured with this program for 60 s (see the header): it
// did not catch up, so its figures were taken 30 s after the traffic ended, with 1,981,044
// of 3,600,000 frames counted and posted events still waiting.
const Figures kBefore = [] {
    Figures f;
    f.sentPerSecond = 60000;
    f.sustainedPerSecond = 22012;
    f.p50 = 35789.71;
    f.p99 = 56554.97;
    f.worst = 56979.97;
    f.cpuPercent = 81;
    f.guiCpuPercent = 75;
    f.rssEarlyMb = 131.2;
    f.rssEndMb = 211.1;
    f.peakMb = 211.1;
    return f;
}();

QAbstractItemModel* modelOf(QObject* window, const char* name)
{
    auto* view = window->findChild<QAbstractItemView*>(QLatin1String(name));
    return view ? view->model() : nullptr;
}

QString cell(QAbstractItemModel* model, int row, int column)
{
    return model->data(model->index(row, column)).toString();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    QLoggingCategory::setFilterRules(QStringLiteral("qt.canbus.plugins.virtualcan.info=false\ndefault.debug=false"));

    // A private bus, so that nothing else on the machine shares it.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("CANBENCH_CANBUS",
            QStringLiteral("virtualcan:tcp://127.0.0.1:%1/can0,tcp://127.0.0.1:%1/can1").arg(port).toUtf8());

    CanDBC dbc;
    dbc.setEncoding(QStringLiteral("Utf-8"));
    if (!dbc.loadFile(QString::fromUtf8(kDbcFile))) {
        std::fprintf(stderr, "cannot load %s\n", kDbcFile);
        return 1;
    }
    std::vector<quint32> databaseIds;
    for (int i = 0; i < dbc.messageCount() && int(databaseIds.size()) < kDatabaseMessages; ++i)
        if (dbc.messageId(i) <= 0x7FF && dbc.messageDescription(i).size() <= 8)
            databaseIds.push_back(dbc.messageId(i));

    CANTool panel;
    SCANTracingW record;
    // The batch path where the panel offers one, else the per-row signal of the old design.
    if (!QObject::connect(&panel, SIGNAL(sigRecvRecords(QList<FrameRecord>)), &record,
                          SLOT(onRecvRecords(QList<FrameRecord>))))
        QObject::connect(&panel, SIGNAL(sigRecvMsgs(QStringList&)), &record, SLOT(onRecvMessages(QStringList&)));
    panel.onChangeDBC(&dbc);
    panel.resize(1400, 800);
    record.resize(955, 640);
    panel.show();
    record.show();
    for (QAction* action : record.findChild<QToolBar*>(QStringLiteral("toolBar"))->actions())
        if (action->text() == QLatin1String("start"))
            action->trigger();
    panel.findChild<QComboBox*>(QStringLiteral("cBox_deviceType"))->setCurrentText(QStringLiteral("CAN FD"));
    panel.findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();
    if (!panel.isDeviceOpen()) {
        std::fprintf(stderr, "the CAN FD device did not open\n");
        return 1;
    }
    QCoreApplication::processEvents();

    const Pattern patterns[2] = {patternFor(0, databaseIds), patternFor(1, databaseIds)};
    std::map<quint32, long long> expectedCounts;
    long long lastSequence[2][2] = {{-1, -1}, {-1, -1}};  // channel, FD
    std::atomic<long long> sent{0};
    std::atomic<bool> generating{true};
    LatencyProbe latency;

    const auto start = Clock::now();
    // Paced in 1 ms steps: each step sends what is due by then on both channels.
    std::thread generator([&] {
        long long due[2] = {0, 0};
        const auto end = start + std::chrono::seconds(seconds);
        auto next = start;
        while (Clock::now() < end) {
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
            const double elapsed = std::min(secondsSince(start), double(seconds));
            for (int channel = 0; channel < 2; ++channel) {
                const long long target = (long long)(elapsed * kFramesPerSecondPerChannel);
                QList<QCanBusFrame> frames;
                frames.reserve(int(target - due[channel]));
                for (; due[channel] < target; ++due[channel]) {
                    const auto& kinds = patterns[channel].kinds;
                    const auto& kind = kinds[size_t(due[channel]) % kinds.size()];
                    frames.append(makeFrame(kind, quint32(due[channel])));
                    ++expectedCounts[kind.id];
                    lastSequence[channel][kind.fd] = due[channel];
                }
                canbus::CanBusBridge::instance().injectFrames(channel, frames);
                sent += frames.size();
            }
        }
        generating = false;
    });

    double rssEarlyKb = 0;
    std::thread sampler([&] {
        auto next = Clock::now();
        while (generating) {
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);
            latency.post();
            if (rssEarlyKb == 0 && secondsSince(start) >= 5)
                rssEarlyKb = double(rssKb("VmRSS:"));
        }
    });

    const double cpuStart = processCpuSeconds();
    const pthread_t guiThread = pthread_self();
    auto guiThreadCpu = [guiThread] {
        clockid_t clock{};
        timespec now{};
        if (pthread_getcpuclockid(guiThread, &clock) != 0 || clock_gettime(clock, &now) != 0)
            return 0.0;
        return now.tv_sec + now.tv_nsec / 1e9;
    };
    const double guiCpuStart = guiThreadCpu();
    int wrongRows = 0;
    int rowsSeen = 0;

    Figures now;
    auto report = [&](double doneAt, bool checked) {
        const double guiCpuUsed = guiThreadCpu() - guiCpuStart;
        now.sent = sent;
        now.counted = panel.receiveTotal();
        now.sentPerSecond = double(now.sent) / seconds;
        now.sustainedPerSecond = double(now.counted) / doneAt;
        const std::vector<double> waits = latency.waitsSoFar();
        now.p50 = percentile(waits, 50);
        now.p99 = percentile(waits, 99);
        now.worst = percentile(waits, 100);
        now.cpuPercent = 100.0 * (processCpuSeconds() - cpuStart) / doneAt;
        now.guiCpuPercent = 100.0 * guiCpuUsed / doneAt;
        now.rssEarlyMb = rssEarlyKb / 1024.0;
        now.rssEndMb = double(rssKb("VmRSS:")) / 1024.0;
        now.peakMb = double(rssKb("VmHWM:")) / 1024.0;
        now.countsRight = now.counted == now.sent;
        if (!checked) {
            now.rowsRight = now.recordRight = false;
            return;
        }
        // Every aggregated row's count.
        QAbstractItemModel* table = modelOf(&panel, "tabW_dataWidget");
        for (int row = 0; table && row < table->rowCount(); ++row) {
            const quint32 id = cell(table, row, 5).mid(2).toUInt(nullptr, 16);
            const auto expected = expectedCounts.find(id);
            ++rowsSeen;
            if (expected == expectedCounts.end() || cell(table, row, 0).toLongLong() != expected->second)
                ++wrongRows;
        }
        now.rowsRight = table && wrongRows == 0 && rowsSeen == int(expectedCounts.size());

        // The record window: the last 10,001 rows, each channel's in sending order, ending with
        // its last frame. A channel's classic and FD frames come in separate batches (the
        // adapter keeps two queues), so the order holds per channel and kind.
        QAbstractItemModel* trace = modelOf(&record, "tabW_tracing");
        bool ordered = trace && trace->rowCount() == record.cacheSize() + 1;
        long long previous[2][2] = {{-1, -1}, {-1, -1}};
        for (int row = 0; ordered && row < trace->rowCount(); ++row) {
            const int channel = cell(trace, row, 2).toInt() - 1;
            const QStringList bytes = cell(trace, row, 9).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (channel < 0 || channel > 1 || bytes.size() < 8) {
                ordered = false;
                break;
            }
            const long long sequence = bytes.mid(4, 4).join(QString()).toLongLong(nullptr, 16);
            const bool fd = bytes.size() > 8;
            const auto& kinds = patterns[channel].kinds;
            long long expected = previous[channel][fd] + 1;
            while (kinds[size_t(expected) % kinds.size()].fd != fd)
                ++expected;
            if (previous[channel][fd] >= 0 && sequence != expected) {
                std::printf("record row %d: channel %d sequence %lld after %lld\n", row, channel + 1, sequence,
                            previous[channel][fd]);
                ordered = false;
            }
            previous[channel][fd] = sequence;
        }
        now.recordRight = ordered;
        for (int channel = 0; channel < 2; ++channel)
            for (int fd = 0; fd < 2; ++fd)
                now.recordRight = now.recordRight && previous[channel][fd] == lastSequence[channel][fd];
        if (trace && !now.recordRight)
            std::printf("record: %d rows, last sequences %lld %lld %lld %lld\n", trace->rowCount(), previous[0][0],
                        previous[0][1], previous[1][0], previous[1][1]);
    };
    auto print = [&](double doneAt) {
        std::printf("bench_busload: %d s, 2 channels x %d frames/s, %d database messages decoded\n", seconds,
                    kFramesPerSecondPerChannel, int(databaseIds.size()));
        std::printf("frames enter the bus bridge just below the QCanBus plugin\n\n");
        std::printf("%-34s %14s %14s\n", "", "before", "now");
        auto line = [](const char* name, double before, double after, const char* format) {
            char a[32], b[32];
            std::snprintf(a, sizeof a, format, before);
            std::snprintf(b, sizeof b, format, after);
            std::printf("%-34s %14s %14s\n", name, a, b);
        };
        line("offered frames/s", kBefore.sentPerSecond, now.sentPerSecond, "%.0f");
        line("sustained frames/s (counted)", kBefore.sustainedPerSecond, now.sustainedPerSecond, "%.0f");
        line("posted event wait p50 (ms)", kBefore.p50, now.p50, "%.2f");
        line("posted event wait p99 (ms)", kBefore.p99, now.p99, "%.2f");
        line("posted event wait max (ms)", kBefore.worst, now.worst, "%.2f");
        line("CPU, process (% of one core)", kBefore.cpuPercent, now.cpuPercent, "%.0f");
        line("CPU, GUI thread (% of one core)", kBefore.guiCpuPercent, now.guiCpuPercent, "%.0f");
        line("RSS after 5 s (MB)", kBefore.rssEarlyMb, now.rssEarlyMb, "%.1f");
        line("RSS at the end (MB)", kBefore.rssEndMb, now.rssEndMb, "%.1f");
        line("peak RSS (MB)", kBefore.peakMb, now.peakMb, "%.1f");
        std::printf("\nnow: sent %lld, counted %lld, finished after %.1f s\n", now.sent, now.counted, doneAt);
        std::printf("receive total equals frames sent: %s\n", now.countsRight ? "yes" : "NO");
        std::printf("every aggregated row's count right: %s (%d rows, %d wrong)\n", now.rowsRight ? "yes" : "NO",
                    rowsSeen, wrongRows);
        std::printf("record window holds the last rows in order: %s\n", now.recordRight ? "yes" : "NO");
    };

    // The GUI of a design that cannot keep up may spend minutes on the events queued for it:
    // 30 s after the traffic ends, the figures are taken as they stand, from this thread.
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock lock(doneLock);
        if (doneChanged.wait_until(lock, start + std::chrono::seconds(seconds + 30), [&] { return finished; }))
            return;
        const double doneAt = secondsSince(start);
        report(doneAt, false);
        print(doneAt);
        std::printf("(the GUI thread was still busy with queued frames: rows and record not checked)\n");
        std::fflush(stdout);
        std::_Exit(3);
    });

    // Runs the event loop until every sent frame is counted.
    double doneAt = 0;
    while (true) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!generating && panel.receiveTotal() >= sent) {
            doneAt = secondsSince(start);
            break;
        }
    }
    // Let the last repaints and record rows settle.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    {
        std::lock_guard guard(doneLock);
        finished = true;
    }
    doneChanged.notify_all();
    watchdog.join();
    generator.join();
    sampler.join();
    report(doneAt, true);
    print(doneAt);

    panel.findChild<QPushButton*>(QStringLiteral("btn_closeDevice"))->click();
    return now.countsRight && now.rowsRight && now.recordRight ? 0 : 2;
}
