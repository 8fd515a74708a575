// The workbench under bus load, in six rows, each the given seconds long (default 60):
//   full       two channels of the CAN FD family at 30,000 frames/s each;
//   realistic  two channels at 1,000 frames/s each (a 500 kbit/s bus at about half load);
//   quiet      two channels at 5 frames/s each: what showing both windows costs on a bus
//              that is nearly idle, the floor beneath the other rows;
//   flood      full load, while the panel's manual sender sends back to back (period 0);
//   log        full load, every frame logged to a candump log file as it comes;
//   plot       full load, with the statistics window and the signal plot window shown, as
//              the workbench has them; the plot draws 8 signals of the decoded database
//              messages live.
// Frames enter the CAN bus bridge just below the Qt CAN bus plugin (the virtualcan plugin's
// TCP relay cannot carry this rate on a 2-core machine), then go the real way: the receive
// thread's batches, the panel's receive path with counters, the aggregated table with 20
// decoded database messages, and the record window recording into its 10,000-row cache.
// Both windows are shown, so they paint; the GUI thread waits in its event loop as the
// program's does.
//
// Prints per row the sustained frames/s, the wait of posted events (percentiles), CPU
// shares and memory, and checks that every frame was counted, that every aggregated row's
// count is right, that the record window holds the last rows in order and, in the flood
// row, that every frame the sender handed to the device was counted and shown; in the log
// row, that the file got every frame, and at what rate it was written. The
// process's CPU share leaves out the benchmark's own threads (the frame injector and the
// latency sampler), which measure their own CPU time.
//
// usage: bench_busload [seconds] [full|realistic|quiet|flood|log|plot]...

#include "busbridge/canbusbridge.h"
#include "canbench/dbc/candbc.h"
#include "canbench/logging/tracelogger.h"
#include "canbench/panel/cantool.h"
#include "canbench/windows/plotcanvas.h"
#include "canbench/windows/scantracingw.h"
#include "canbench/windows/signalplotwindow.h"
#include "canbench/windows/statisticswindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCanBusFrame>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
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
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDatabaseMessages = 20;
constexpr int kPlottedSignals = 8;
const char* kDbcFile = CANBENCH_DBC_CORPUS "/opendbc/opendbc_dbc_toyota_prius_2010_pt.dbc";

using Clock = std::chrono::steady_clock;

struct Row {
    const char* name;
    int framesPerSecondPerChannel;
    bool flood;
    bool log;
    bool plot;
};
const Row kRows[] = {{"full", 30000, false, false, false}, {"realistic", 1000, false, false, false},
                     {"quiet", 5, false, false, false},    {"flood", 30000, true, false, false},
                     {"log", 30000, false, true, false},   {"plot", 30000, false, false, true}};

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

double threadCpuSeconds(pthread_t thread)
{
    clockid_t clock{};
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0)
        return 0.0;
    return now.tv_sec + now.tv_nsec / 1e9;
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
    double offeredPerSecond = 0;
    double sustainedPerSecond = 0;
    double p50 = 0, p99 = 0, worst = 0;
    double cpuPercent = 0;       // of one core, the process without the benchmark's threads
    double guiCpuPercent = 0;    // of one core, GUI thread
    double benchCpuPercent = 0;  // of one core, the benchmark's injector and sampler
    double rssEarlyMb = 0, rssEndMb = 0, peakMb = 0;
    double sentPerSecond = 0;
    double plotPaintsPerSecond = 0;
    int plottedSignals = 0;
    bool statisticsRight = true;
    long long offered = 0, counted = 0, sentByDevice = 0, sentCounted = 0, sentShown = 0;
    long long logged = 0, logDropped = 0;
    double logBytesPerSecond = 0;
    bool countsRight = false, rowsRight = false, recordRight = false, sentRight = true, logRight = true;
    bool finished = false;
};

QAbstractItemModel* modelOf(QObject* window, const char* name)
{
    auto* view = window->findChild<QAbstractItemView*>(QLatin1String(name));
    return view ? view->model() : nullptr;
}

QString cell(QAbstractItemModel* model, int row, int column)
{
    return model->data(model->index(row, column)).toString();
}

// Runs the event loop for about the given time, waiting in it as an application does.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class RowRun {
public:
    RowRun(const Row& row, int seconds, CanDBC& dbc, const std::vector<quint32>& databaseIds)
        : m_row(row)
        , m_seconds(seconds)
        , m_dbc(dbc)
        , m_patterns{patternFor(0, databaseIds), patternFor(1, databaseIds)}
    {
    }

    // False when the device did not open.
    bool run(Figures& figures);

private:
    bool open();
    void openPlot();
    void startFlood();
    void stopFlood();
    void generate();
    void sample();
    void report(Figures& figures, double doneAt, bool check);
    void checkTable(Figures& figures);
    void checkRecord(Figures& figures);
    void stopLog(Figures& figures, double doneAt);

    const Row& m_row;
    const int m_seconds;
    CanDBC& m_dbc;
    const Pattern m_patterns[2];
    CANTool m_panel;
    SCANTracingW m_record;
    std::unique_ptr<SignalPlotWindow> m_plot;
    std::unique_ptr<StatisticsWindow> m_statistics;
    int m_paintsBefore = 0;
    QTemporaryDir m_logDir;
    TraceLogger m_logger;
    LatencyProbe m_latency;
    std::map<quint32, long long> m_expectedCounts;
    long long m_lastSequence[2][2] = {{-1, -1}, {-1, -1}};  // channel, FD
    std::atomic<long long> m_offered{0};
    std::atomic<bool> m_generating{true};
    std::atomic<double> m_injectorCpuSeconds{0};
    std::atomic<double> m_samplerCpuSeconds{0};
    double m_rssEarlyKb = 0;
    uint64_t m_transmitsBefore = 0;
    Clock::time_point m_start;
    double m_cpuStart = 0;
    double m_guiCpuStart = 0;
};

bool RowRun::open()
{
    // The batch path where the panel offers one, else the per-row signal of the old design.
    if (!QObject::connect(&m_panel, SIGNAL(sigRecvRecords(QList<FrameRecord>)), &m_record,
                          SLOT(onRecvRecords(QList<FrameRecord>))))
        QObject::connect(&m_panel, SIGNAL(sigRecvMsgs(QStringList&)), &m_record, SLOT(onRecvMessages(QStringList&)));
    m_panel.onChangeDBC(&m_dbc);
    m_panel.resize(1400, 800);
    m_record.resize(955, 640);
    m_panel.show();
    m_record.show();
    for (QAction* action : m_record.findChild<QToolBar*>(QStringLiteral("toolBar"))->actions())
        if (action->text() == QLatin1String("start"))
            action->trigger();
    if (m_row.plot)
        openPlot();
    if (m_row.log) {
        QString error;
        if (!m_logger.start(m_logDir.filePath(QStringLiteral("bench.log")), TraceFormat::CandumpLog, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        QObject::connect(&m_panel, &CANTool::sigBusFrames, &m_logger,
                         [this](const BusFrames& frames) { m_logger.add(*frames); });
    }
    m_panel.findChild<QComboBox*>(QStringLiteral("cBox_deviceType"))->setCurrentText(QStringLiteral("CAN FD"));
    m_panel.findChild<QPushButton*>(QStringLiteral("btn_openDevice"))->click();
    QCoreApplication::processEvents();
    return m_panel.isDeviceOpen();
}

// The first signals of the database messages on the bus that can be plotted.
void RowRun::openPlot()
{
    m_plot = std::make_unique<SignalPlotWindow>();
    QObject::connect(&m_panel, &CANTool::sigBusFrames, m_plot.get(), &SignalPlotWindow::onBusFrames);
    m_plot->onChangeDBC(&m_dbc);
    for (const Pattern::Kind& kind : m_patterns[0].kinds) {
        if (kind.fd || !m_dbc.containsMessage(kind.id))
            continue;
        for (const QString& name : m_dbc.message(m_dbc.indexOfMessage(kind.id)).signalOrder)
            if (m_plot->sampler().traceCount() < kPlottedSignals)
                m_plot->addSignal(kind.id, name);
    }
    m_plot->resize(1100, 650);
    m_plot->show();
    m_statistics = std::make_unique<StatisticsWindow>();
    QObject::connect(&m_panel, &CANTool::sigBusFrames, m_statistics.get(), &StatisticsWindow::onBusFrames);
    m_statistics->show();
}

// The manual sender, count 0 (until stopped) and period 0 (back to back), on channel 1.
void RowRun::startFlood()
{
    m_transmitsBefore = canbus::CanBusBridge::instance().attempts(canbus::CanBusBridge::Call::Transmit);
    m_panel.findChild<QLineEdit*>(QStringLiteral("lEdit_sendID"))->setText(QStringLiteral("5A5"));
    m_panel.findChild<QLineEdit*>(QStringLiteral("lEdit_sendTime"))->setText(QStringLiteral("0"));
    m_panel.findChild<QLineEdit*>(QStringLiteral("lEdit_sendCount"))->setText(QStringLiteral("0"));
    m_panel.findChild<QPushButton*>(QStringLiteral("btn_sendingData"))->click();
}

void RowRun::stopFlood()
{
    m_panel.findChild<QPushButton*>(QStringLiteral("btn_sendingData"))->click();
}

// Paced in 1 ms steps: each step sends what is due by then on both channels.
void RowRun::generate()
{
    long long due[2] = {0, 0};
    const auto end = m_start + std::chrono::seconds(m_seconds);
    auto next = m_start;
    while (Clock::now() < end) {
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
        const double elapsed = std::min(secondsSince(m_start), double(m_seconds));
        for (int channel = 0; channel < 2; ++channel) {
            const long long target = (long long)(elapsed * m_row.framesPerSecondPerChannel);
            QList<QCanBusFrame> frames;
            frames.reserve(int(target - due[channel]));
            for (; due[channel] < target; ++due[channel]) {
                const auto& kinds = m_patterns[channel].kinds;
                const auto& kind = kinds[size_t(due[channel]) % kinds.size()];
                frames.append(makeFrame(kind, quint32(due[channel])));
                ++m_expectedCounts[kind.id];
                m_lastSequence[channel][kind.fd] = due[channel];
            }
            if (!frames.isEmpty())
                canbus::CanBusBridge::instance().injectFrames(channel, frames);
            m_offered += frames.size();
        }
    }
    m_injectorCpuSeconds = threadCpuSeconds(pthread_self());
    m_generating = false;
}

void RowRun::sample()
{
    auto next = Clock::now();
    while (m_generating) {
        next += std::chrono::milliseconds(5);
        std::this_thread::sleep_until(next);
        m_latency.post();
        if (m_rssEarlyKb == 0 && secondsSince(m_start) >= 5)
            m_rssEarlyKb = double(rssKb("VmRSS:"));
    }
    m_samplerCpuSeconds = threadCpuSeconds(pthread_self());
}

void RowRun::report(Figures& now, double doneAt, bool check)
{
    now.guiCpuPercent = 100.0 * (threadCpuSeconds(pthread_self()) - m_guiCpuStart) / doneAt;
    now.benchCpuPercent = 100.0 * (m_injectorCpuSeconds + m_samplerCpuSeconds) / doneAt;
    now.cpuPercent = 100.0 * (processCpuSeconds() - m_cpuStart) / doneAt - now.benchCpuPercent;
    now.offered = m_offered;
    now.counted = m_panel.receiveTotal();
    now.offeredPerSecond = double(now.offered) / m_seconds;
    now.sustainedPerSecond = double(now.counted) / doneAt;
    const std::vector<double> waits = m_latency.waitsSoFar();
    now.p50 = percentile(waits, 50);
    now.p99 = percentile(waits, 99);
    now.worst = percentile(waits, 100);
    now.rssEarlyMb = m_rssEarlyKb / 1024.0;
    now.rssEndMb = double(rssKb("VmRSS:")) / 1024.0;
    now.peakMb = double(rssKb("VmHWM:")) / 1024.0;
    now.countsRight = now.counted == now.offered;
    if (m_plot) {
        now.plotPaintsPerSecond = (m_plot->canvas()->paintCount() - m_paintsBefore) / doneAt;
        now.plottedSignals = m_plot->sampler().traceCount();
        long long counted = 0;
        for (const FrameStatsRow& row : m_statistics->statistics().rows())
            counted += (long long)row.count;
        now.statisticsRight = counted == now.offered;
    }
    if (m_row.flood) {
        now.sentByDevice = (long long)(canbus::CanBusBridge::instance().attempts(canbus::CanBusBridge::Call::Transmit)
                                       - m_transmitsBefore);
        now.sentCounted = m_panel.sendTotal();
        now.sentPerSecond = double(now.sentByDevice) / doneAt;
    }
    if (!check)
        return;
    checkTable(now);
    checkRecord(now);
}

// Every aggregated row's count; in the flood row also the sent row's.
void RowRun::checkTable(Figures& now)
{
    QAbstractItemModel* table = modelOf(&m_panel, "tabW_dataWidget");
    int wrongRows = 0;
    int receivedRows = 0;
    for (int row = 0; table && row < table->rowCount(); ++row) {
        const quint32 id = cell(table, row, 5).mid(2).toUInt(nullptr, 16);
        if (cell(table, row, 3) == QStringLiteral("发送")) {
            now.sentShown = cell(table, row, 0).toLongLong();
            continue;
        }
        const auto expected = m_expectedCounts.find(id);
        ++receivedRows;
        if (expected == m_expectedCounts.end() || cell(table, row, 0).toLongLong() != expected->second)
            ++wrongRows;
    }
    now.rowsRight = table && wrongRows == 0 && receivedRows == int(m_expectedCounts.size());
    if (!now.rowsRight)
        std::printf("%s: %d received rows, %d wrong\n", m_row.name, receivedRows, wrongRows);
    if (m_row.flood)
        now.sentRight = now.sentByDevice > 0 && now.sentCounted == now.sentByDevice && now.sentShown == now.sentCounted;
}

// The last 10,001 rows, each channel's in sending order, ending with its last frame. A
// channel's classic and FD frames come in separate batches (the adapter keeps two
// queues), so the order holds per channel and kind.
void RowRun::checkRecord(Figures& now)
{
    QAbstractItemModel* trace = modelOf(&m_record, "tabW_tracing");
    bool ordered = trace && trace->rowCount() == std::min<long long>(m_record.cacheSize() + 1, now.offered);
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
        const auto& kinds = m_patterns[channel].kinds;
        long long expected = previous[channel][fd] + 1;
        while (kinds[size_t(expected) % kinds.size()].fd != fd)
            ++expected;
        if (previous[channel][fd] >= 0 && sequence != expected) {
            std::printf("%s: record row %d: channel %d sequence %lld after %lld\n", m_row.name, row, channel + 1,
                        sequence, previous[channel][fd]);
            ordered = false;
        }
        previous[channel][fd] = sequence;
    }
    now.recordRight = ordered;
    for (int channel = 0; channel < 2; ++channel)
        for (int fd = 0; fd < 2; ++fd)
            now.recordRight = now.recordRight && previous[channel][fd] == m_lastSequence[channel][fd];
    if (trace && !now.recordRight)
        std::printf("%s: record: %d rows, last sequences %lld %lld %lld %lld\n", m_row.name, trace->rowCount(),
                    previous[0][0], previous[0][1], previous[1][0], previous[1][1]);
}

bool RowRun::run(Figures& figures)
{
    if (!open())
        return false;
    if (m_row.flood)
        startFlood();
    m_start = Clock::now();
    m_cpuStart = processCpuSeconds();
    m_guiCpuStart = threadCpuSeconds(pthread_self());
    m_paintsBefore = m_plot ? m_plot->canvas()->paintCount() : 0;
    std::thread generator([this] { generate(); });
    std::thread sampler([this] { sample(); });

    // A GUI that cannot keep up may spend minutes on the events queued for it: 30 s after
    // the traffic ends, the figures are taken as they stand.
    const auto giveUpAt = m_start + std::chrono::seconds(m_seconds + 30);
    double doneAt = 0;
    bool floodStopped = false;
    while (Clock::now() < giveUpAt) {
        runEventLoop(50);
        if (m_generating)
            continue;
        if (m_row.flood && !floodStopped) {
            stopFlood();
            floodStopped = true;
        }
        const bool sentDone = !m_row.flood
            || (long long)(canbus::CanBusBridge::instance().attempts(canbus::CanBusBridge::Call::Transmit)
                           - m_transmitsBefore)
                == m_panel.sendTotal();
        if (m_panel.receiveTotal() >= m_offered && sentDone) {
            doneAt = secondsSince(m_start);
            break;
        }
    }
    generator.join();
    sampler.join();
    figures.finished = doneAt > 0;
    if (!figures.finished)
        doneAt = secondsSince(m_start);
    // The figures cover the traffic; the last repaints and record rows then settle.
    report(figures, doneAt, false);
    runEventLoop(200);
    Figures checked = figures;
    report(checked, doneAt, figures.finished);
    figures.rowsRight = checked.rowsRight;
    figures.recordRight = checked.recordRight;
    figures.sentShown = checked.sentShown;
    figures.sentRight = checked.sentRight;
    if (m_row.log)
        stopLog(figures, doneAt);
    m_panel.findChild<QPushButton*>(QStringLiteral("btn_closeDevice"))->click();
    return true;
}

// The log holds every frame the panel counted, written at the rate the traffic came.
void RowRun::stopLog(Figures& now, double doneAt)
{
    m_logger.stop();
    const TraceLogger::Status status = m_logger.status();
    now.logged = status.frames;
    now.logDropped = status.dropped;
    now.logBytesPerSecond = double(status.bytes) / doneAt;
    now.logRight = now.logged == now.counted && now.logDropped == 0;
}

void print(int seconds, const std::vector<const Row*>& rows, const std::vector<Figures>& figures, int messages)
{
    std::printf("bench_busload: %d s per row, CAN FD family, %d database messages decoded\n", seconds, messages);
    std::printf("frames enter the bus bridge just below the QCanBus plugin; process CPU leaves out the\n"
                "benchmark's injector and sampler threads (shown apart)\n\n");
    std::printf("%-38s", "");
    for (const Row* row : rows)
        std::printf(" %12s", row->name);
    std::printf("\n");
    auto line = [&](const char* name, auto value, const char* format) {
        std::printf("%-38s", name);
        for (const Figures& f : figures) {
            char text[32];
            std::snprintf(text, sizeof text, format, value(f));
            std::printf(" %12s", text);
        }
        std::printf("\n");
    };
    auto yes = [](bool ok) { return ok ? "yes" : "NO"; };
    line("offered frames/s", [](const Figures& f) { return f.offeredPerSecond; }, "%.0f");
    line("sustained frames/s (counted)", [](const Figures& f) { return f.sustainedPerSecond; }, "%.0f");
    line("sent frames/s (manual sender)", [](const Figures& f) { return f.sentPerSecond; }, "%.0f");
    line("posted event wait p50 (ms)", [](const Figures& f) { return f.p50; }, "%.2f");
    line("posted event wait p99 (ms)", [](const Figures& f) { return f.p99; }, "%.2f");
    line("posted event wait max (ms)", [](const Figures& f) { return f.worst; }, "%.2f");
    line("CPU, process (% of one core)", [](const Figures& f) { return f.cpuPercent; }, "%.1f");
    line("CPU, GUI thread (% of one core)", [](const Figures& f) { return f.guiCpuPercent; }, "%.1f");
    line("CPU, benchmark threads (% of one core)", [](const Figures& f) { return f.benchCpuPercent; }, "%.1f");
    line("RSS after 5 s (MB)", [](const Figures& f) { return f.rssEarlyMb; }, "%.1f");
    line("RSS at the end (MB)", [](const Figures& f) { return f.rssEndMb; }, "%.1f");
    line("peak RSS (MB)", [](const Figures& f) { return f.peakMb; }, "%.1f");
    line("signals plotted", [](const Figures& f) { return f.plottedSignals; }, "%d");
    line("plot repaints/s", [](const Figures& f) { return f.plotPaintsPerSecond; }, "%.1f");
    line("caught up", [&](const Figures& f) { return yes(f.finished); }, "%s");
    line("receive total equals frames offered", [&](const Figures& f) { return yes(f.countsRight); }, "%s");
    line("every aggregated row's count right", [&](const Figures& f) { return yes(f.rowsRight); }, "%s");
    line("record window: last rows in order", [&](const Figures& f) { return yes(f.recordRight); }, "%s");
    line("every sent frame counted and shown", [&](const Figures& f) { return yes(f.sentRight); }, "%s");
    line("statistics window counted every frame", [&](const Figures& f) { return yes(f.statisticsRight); }, "%s");
    line("log: frames written", [](const Figures& f) { return f.logged; }, "%lld");
    line("log: frames dropped", [](const Figures& f) { return f.logDropped; }, "%lld");
    line("log: MB/s written", [](const Figures& f) { return f.logBytesPerSecond / 1e6; }, "%.2f");
    line("log: every frame written", [&](const Figures& f) { return yes(f.logRight); }, "%s");
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->flood)
            std::printf("%s: sent by the device %lld, counted %lld, sent row's count %lld\n", rows[i]->name,
                        figures[i].sentByDevice, figures[i].sentCounted, figures[i].sentShown);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int seconds = 60;
    std::vector<const Row*> rows;
    for (int i = 1; i < argc; ++i) {
        const Row* named = nullptr;
        for (const Row& row : kRows)
            if (std::strcmp(argv[i], row.name) == 0)
                named = &row;
        if (named)
            rows.push_back(named);
        else if (std::atoi(argv[i]) > 0)
            seconds = std::atoi(argv[i]);
        else {
            std::fprintf(stderr, "usage: bench_busload [seconds] [full|realistic|quiet|flood|log|plot]...\n");
            return 1;
        }
    }
    if (rows.empty())
        for (const Row& row : kRows)
            rows.push_back(&row);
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

    std::vector<Figures> figures;
    for (const Row* row : rows) {
        figures.emplace_back();
        RowRun run(*row, seconds, dbc, databaseIds);
        if (!run.run(figures.back())) {
            std::fprintf(stderr, "the CAN FD device did not open\n");
            return 1;
        }
    }
    print(seconds, rows, figures, int(databaseIds.size()));
    bool allRight = true;
    for (const Figures& f : figures)
        allRight = allRight && f.finished && f.countsRight && f.rowsRight && f.recordRight && f.sentRight && f.logRight
            && f.statisticsRight;
    return allRight ? 0 : 2;
}
