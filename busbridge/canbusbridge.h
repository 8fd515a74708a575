#pragma once
// The bridge from our adapter stand-ins to a Qt CAN bus: every adapter channel is one
// QCanBusDevice. By default the plugin is "virtualcan" with the interfaces can0 and can1;
// CANBENCH_CANBUS="plugin:interface0,interface1" chooses others, for example
// "socketcan:can0,can1". The devices live on one worker thread with an event loop; the
// calls below are blocking and thread-safe. Where no Qt application object exists (a
// plain C program driving tvusbcan), the worker brings its own.
//
// It is a shared library of its own so that the emulated WCAN-1 adapter and the
// vendor-library stand-in of the workbench share one bridge per process.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QCanBusFrame;
class QObject;
class QThread;
template <typename T>
class QList;

namespace canbus {

struct BusFrame {
    // When the bridge took the frame from the bus, in microseconds on the monotonic clock:
    // the adapter time stamp of the stand-ins. An injected frame keeps a time stamp it carries.
    uint64_t timeUs = 0;
    uint32_t id = 0;
    bool extended = false;
    bool remote = false;
    bool fd = false;
    bool bitRateSwitch = false;
    uint8_t length = 0;
    uint8_t data[64] = {};
};

enum class FrameKind { Classic, Fd };

struct ChannelSettings {
    bool canFd = false;          // FD frames may be sent, and are received
    int bitRate = 0;             // 0: leave the device's own
    int dataBitRate = 0;
};

class CanBusBridge {
public:
    static CanBusBridge& instance();
    ~CanBusBridge();
    CanBusBridge(const CanBusBridge&) = delete;
    CanBusBridge& operator=(const CanBusBridge&) = delete;

    // Creates the device of configured interface 0 or 1; 0 when the plugin or the
    // interface is unknown, else a channel id.
    int create(int interfaceIndex);
    void configure(int channel, const ChannelSettings& settings);
    // Connects and waits until connected; false on failure or after a few seconds.
    bool connect(int channel);
    // Disconnects; frames not yet taken are dropped. The channel can connect again.
    void disconnect(int channel);
    void destroy(int channel);

    int pending(int channel, FrameKind kind);
    // Takes up to capacity frames, waiting up to waitMs for the first; -1 for an unknown channel.
    int receive(int channel, FrameKind kind, BusFrame* frames, int capacity, int waitMs);
    bool transmit(int channel, const BusFrame& frame);

    // Frames a channel dropped because nobody took them in time.
    uint64_t droppedFrames(int channel);

    // A call that fails from now on, for fault tests: create gives 0, connect false,
    // receive -1 and transmit false. Call::None ends the failure.
    enum class Call { None, Create, Connect, Receive, Transmit, Count };
    void failAt(Call call) { m_failing = call; }
    // How often a call was made, failed or not: tests wait on it instead of sleeping when
    // they assert that the calls came to nothing.
    uint64_t attempts(Call call) const { return m_attempts[size_t(call)]; }

    // Hands frames to every connected channel of configured interface 0 or 1 as if its
    // plugin had just received them: for load measurements beyond what a plugin carries.
    // A frame whose Qt time stamp is set is taken at that time, else now.
    void injectFrames(int interfaceIndex, const QList<QCanBusFrame>& frames);

    // Ends the worker and deletes every device. The bridge starts again on next use.
    void shutdown();

private:
    struct Channel;
    struct Task;

    CanBusBridge() = default;
    std::shared_ptr<Channel> find(int channel);
    QObject* ensureWorker();
    void runOn(QObject* context, const std::function<void()>& task);
    void runInWorker(const std::function<void()>& task);
    void drainTasks();
    bool createDevice(Channel& channel);
    void applySettings(Channel& channel);
    void enqueueLocked(Channel& channel, const QList<QCanBusFrame>& frames, bool keepTimeStamps);
    void registerExitHook();

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, std::shared_ptr<Channel>> m_channels;
    std::deque<Task*> m_tasks;
    int m_nextId = 1;
    // Counts the call and tells whether it is to fail.
    bool fails(Call call);

    std::atomic<Call> m_failing{Call::None};
    std::array<std::atomic<uint64_t>, size_t(Call::Count)> m_attempts{};

    std::mutex m_workerLock;   // starting and stopping the worker
    bool m_workerStarted = false;
    bool m_exitHookSet = false;
    QObject* m_context = nullptr;
    QThread* m_thread = nullptr;
    std::thread m_ownThread;   // used where there is no application object
};

} // namespace canbus
