// Timing of the periodic sending threads: CanSending and CanFrameCommit at periods of 1, 10
// and 100 ms, once with the pure polling wait and once with ours (sleep, then poll the
// last stretch). Prints, per run, the median and 99th-percentile error of each send
// instant against its schedule (the previous send plus one period), the CPU share of the
// sending thread and, for ours, the polled stretch that the wait chose (the mean over the
// rounds); beside them, how late a plain timed sleep wakes on this machine.
//
// usage: bench_sendtiming [rounds]   (default 5: about 7 minutes)

#include "canbench/device/vendorcanlibrary.h"
#include "canbench/sending/canframecommit.h"
#include "canbench/sending/cansending.h"
#include "canbench/sending/sendclock.h"

#include <QCoreApplication>
#include <QTimer>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Takes every frame at once, so that only the wait is measured.
class InstantLibrary final : public VendorCanLibrary {
public:
    CanHandle fdOpenDevice(uint32_t, uint32_t, uint32_t) override { return 0; }
    CanHandle fdGetProperty(CanHandle) override { return 0; }
    int fdSetProperty(CanHandle, const char*, const char*) override { return 0; }
    void fdReleaseProperty(CanHandle) override {}
    void fdCloseDevice(CanHandle) override {}
    CanHandle fdInitChannel(CanHandle, uint32_t, const CanFdChannelConfig*) override { return 0; }
    uint32_t fdStartChannel(CanHandle) override { return 0; }
    uint32_t fdPendingFrames(CanHandle, PendingKind) override { return 0; }
    uint32_t fdReceive(CanHandle, ZCAN_Receive_Data*, uint32_t, int) override { return 0; }
    uint32_t fdReceiveFd(CanHandle, ZCAN_ReceiveFD_Data*, uint32_t, int) override { return 0; }
    uint32_t fdTransmit(CanHandle, const CanTransmitData*, uint32_t count) override { return count; }
    uint32_t fdTransmitFd(CanHandle, const CanFdTransmitData*, uint32_t count) override { return count; }
    uint32_t openDevice(uint32_t, uint32_t, uint32_t) override { return 1; }
    uint32_t initCan(uint32_t, uint32_t, uint32_t, const VCI_INIT_CONFIG*) override { return 1; }
    uint32_t startCan(uint32_t, uint32_t, uint32_t) override { return 1; }
    int receive(uint32_t, uint32_t, uint32_t, VCI_CAN_OBJ*, uint32_t, int) override { return 0; }
    uint32_t transmit(uint32_t, uint32_t, uint32_t, const VCI_CAN_OBJ*, uint32_t count) override { return count; }
    uint32_t resetCan(uint32_t, uint32_t, uint32_t) override { return 1; }
    uint32_t closeDevice(uint32_t, uint32_t) override { return 1; }
};

int64_t threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Samples {
    std::vector<double> errorsUs;
    int64_t cpuNs = 0;
    int64_t wallNs = 0;
    std::vector<double> stretchesUs;
    bool realTime = false;
};

double percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * fraction))];
}

// Runs the sender for the duration and adds, taken on its own thread, each send's error
// against the previous send plus one period and the thread's CPU time.
void measureRound(PeriodicSender& sender, int periodMs, int durationMs, Samples& samples)
{
    std::mutex lock;
    std::vector<int64_t> instants;
    int64_t firstCpu = 0;
    int64_t lastCpu = 0;
    auto connection = QObject::connect(&sender, &PeriodicSender::sendOne, &sender, [&] {
        const int64_t now = monotonicNs();
        const int64_t cpu = threadCpuNs();
        std::lock_guard guard(lock);
        if (instants.empty()) {
            firstCpu = cpu;
            samples.realTime = samples.realTime || sched_getscheduler(0) == SCHED_FIFO;
        }
        lastCpu = cpu;
        instants.push_back(now);
    }, Qt::DirectConnection);
    sender.setCountAndPeriod(0, periodMs);
    sender.start();
    QThread::msleep(uint(durationMs));
    samples.stretchesUs.push_back(double(sender.pollStretchNs()) / 1000.0);
    sender.stop();
    sender.wait();
    QObject::disconnect(connection);

    for (size_t i = 1; i < instants.size(); ++i)
        samples.errorsUs.push_back(double(instants[i] - instants[i - 1] - int64_t(periodMs) * 1000000) / 1000.0);
    if (instants.size() > 1) {
        samples.cpuNs += lastCpu - firstCpu;
        samples.wallNs += instants.back() - instants.front();
    }
}

// A plain timed sleep of one period after another, for the duration: how late this
// machine wakes a sleeping thread, the floor under the tail of any wait that sleeps. A
// virtual machine whose idle processors go back to the host wakes late by milliseconds now
// and then, which a wait that never sleeps escapes.
void measureTimedSleepRound(int periodMs, int durationMs, Samples& samples)
{
    const int64_t end = monotonicNs() + int64_t(durationMs) * 1000000;
    const int64_t cpuBefore = threadCpuNs();
    const int64_t wallBefore = monotonicNs();
    while (monotonicNs() < end) {
        const int64_t due = monotonicNs() + int64_t(periodMs) * 1000000;
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
        samples.errorsUs.push_back(double(monotonicNs() - due) / 1000.0);
    }
    samples.cpuNs += threadCpuNs() - cpuBefore;
    samples.wallNs += monotonicNs() - wallBefore;
}

void printRow(const char* name, int periodMs, const char* wait, Samples& samples, bool showStretch)
{
    const size_t count = samples.errorsUs.size();
    const double median = percentile(samples.errorsUs, 0.5);
    const double p99 = percentile(samples.errorsUs, 0.99);
    const double cpu = samples.wallNs > 0 ? 100.0 * double(samples.cpuNs) / double(samples.wallNs) : 0;
    char stretch[32] = "-";
    if (showStretch && !samples.stretchesUs.empty()) {
        double sum = 0;
        for (double s : samples.stretchesUs)
            sum += s;
        std::snprintf(stretch, sizeof stretch, "%.0f%s", sum / double(samples.stretchesUs.size()),
                      samples.realTime ? " rt" : "");
    }
    std::printf("%-15s %5d ms %-8s %8zu %12.1f %12.1f %8.1f %12s\n", name, periodMs, wait, count, median, p99, cpu,
                stretch);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    InstantLibrary library;
    setVendorCanLibrary(&library);

    // Polling, ours and a plain timed sleep alternate in short rounds, so that all three
    // meet the same spells of a busy machine.
    struct Period {
        int ms;
        int roundMs;
    };
    const Period periods[] = {{1, 1000}, {10, 3000}, {100, 10000}};
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    std::printf("%-15s %7s %-8s %8s %12s %12s %8s %12s\n", "thread", "period", "wait", "samples", "median us", "p99 us",
                "cpu %", "stretch us");
    for (const char* name : {"CanSending", "CanFrameCommit"}) {
        for (const Period& period : periods) {
            Samples polling;
            Samples ours;
            Samples sleep;
            for (int round = 0; round < rounds; ++round) {
                for (SendWaitPolicy policy : {SendWaitPolicy::Poll, SendWaitPolicy::SleepThenPoll}) {
                    setSendWaitPolicy(policy);
                    CanSending sending;
                    sending.setDevice(CanDeviceType::UsbCan2, 0);
                    CanFrameCommit commit;
                    PeriodicSender& sender = name[3] == 'S' ? static_cast<PeriodicSender&>(sending) : commit;
                    measureRound(sender, period.ms, period.roundMs, policy == SendWaitPolicy::Poll ? polling : ours);
                }
                measureTimedSleepRound(period.ms, period.roundMs, sleep);
            }
            printRow(name, period.ms, "polling", polling, false);
            printRow(name, period.ms, "ours", ours, true);
            printRow(name, period.ms, "sleep", sleep, false);
        }
    }
    std::printf("\nstretch: the polled stretch before each instant (\"rt\": the sender ran in the real-time class)\n");
    setVendorCanLibrary(nullptr);
    return 0;
}
