// Timing of the periodic sending threads: CanSending and CanFrameCommit at periods of 1, 10
// and 100 ms, once with the pure polling wait and once with ours (sleep, then poll the
// last stretch). Prints, per run, the median and 99th-percentile error of each send
// instant against its schedule (the previous send plus one period) and the CPU share of
// the sending thread.

#include "canbench/frames/vendorcanlibrary.h"
#include "canbench/sending/canframecommit.h"
#include "canbench/sending/cansending.h"
#include "canbench/sending/sendclock.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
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

struct Result {
    double medianUs;
    double p99Us;
    double cpuPercent;
    size_t samples;
};

// Runs the sender for the duration and collects, on its own thread, each send instant
// and its thread's CPU time.
Result measure(PeriodicSender& sender, int periodMs, int durationMs)
{
    std::mutex lock;
    std::vector<int64_t> instants;
    int64_t firstCpu = 0;
    int64_t lastCpu = 0;
    auto connection = QObject::connect(&sender, &PeriodicSender::sendOne, &sender, [&] {
        const int64_t now = monotonicNs();
        const int64_t cpu = threadCpuNs();
        std::lock_guard guard(lock);
        if (instants.empty())
            firstCpu = cpu;
        lastCpu = cpu;
        instants.push_back(now);
    }, Qt::DirectConnection);
    sender.setCountAndPeriod(0, periodMs);
    sender.start();
    QThread::msleep(uint(durationMs));
    sender.stop();
    sender.wait();
    QObject::disconnect(connection);

    std::vector<double> errors;
    for (size_t i = 1; i < instants.size(); ++i)
        errors.push_back(double(instants[i] - instants[i - 1] - int64_t(periodMs) * 1000000) / 1000.0);
    std::sort(errors.begin(), errors.end());
    Result result{};
    result.samples = errors.size();
    if (errors.empty())
        return result;
    result.medianUs = errors[errors.size() / 2];
    result.p99Us = errors[std::min(errors.size() - 1, size_t(double(errors.size()) * 0.99))];
    const double wallNs = double(instants.back() - instants.front());
    result.cpuPercent = wallNs > 0 ? 100.0 * double(lastCpu - firstCpu) / wallNs : 0;
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    InstantLibrary library;
    setVendorCanLibrary(&library);

    struct Period {
        int ms;
        int durationMs;
    };
    const Period periods[] = {{1, 2000}, {10, 3000}, {100, 5000}};

    std::printf("%-15s %7s %-8s %8s %12s %12s %8s\n", "thread", "period", "wait", "samples", "median us",
                "p99 us", "cpu %");
    for (const char* name : {"CanSending", "CanFrameCommit"}) {
        for (const Period& period : periods) {
            for (SendWaitPolicy policy : {SendWaitPolicy::Poll, SendWaitPolicy::SleepThenPoll}) {
                setSendWaitPolicy(policy);
                CanSending sending;
                sending.setDevice(CanDeviceType::UsbCan2, 0);
                CanFrameCommit commit;
                PeriodicSender& sender = name[3] == 'S' ? static_cast<PeriodicSender&>(sending) : commit;
                const Result result = measure(sender, period.ms, period.durationMs);
                std::printf("%-15s %5d ms %-8s %8zu %12.1f %12.1f %8.1f\n", name, period.ms,
                            policy == SendWaitPolicy::Poll ? "polling" : "ours", result.samples, result.medianUs,
                            result.p99Us, result.cpuPercent);
                std::fflush(stdout);
            }
        }
    }
    setVendorCanLibrary(nullptr);
    return 0;
}
