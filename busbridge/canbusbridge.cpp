#include "busbridge/canbusbridge.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace canbus {

namespace {

constexpr size_t kQueueCapacity = 100000;
constexpr auto kConnectTimeout = std::chrono::seconds(5);

struct BusConfiguration {
    QString plugin;
    QStringList interfaces;
};

// CANBENCH_CANBUS="plugin:interface0,interface1"; read at every create, so that a test can
// choose its own bus before it opens a device. Unset or empty means the virtual bus.
BusConfiguration busConfiguration()
{
    QString text = qEnvironmentVariable("CANBENCH_CANBUS");
    if (text.isEmpty())
        text = QStringLiteral("virtualcan:can0,can1");
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    return {text.left(colon), text.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)};
}

QCanBusFrame toQtFrame(const BusFrame& frame)
{
    const int length = std::min<int>(frame.length, frame.fd ? 64 : 8);
    QCanBusFrame out(frame.id, QByteArray(reinterpret_cast<const char*>(frame.data), length));
    out.setExtendedFrameFormat(frame.extended);
    out.setFrameType(frame.remote ? QCanBusFrame::RemoteRequestFrame : QCanBusFrame::DataFrame);
    out.setFlexibleDataRateFormat(frame.fd);
    out.setBitrateSwitch(frame.fd && frame.bitRateSwitch);
    return out;
}

uint64_t monotonicUs()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

BusFrame fromQtFrame(const QCanBusFrame& frame)
{
    BusFrame out;
    out.id = frame.frameId();
    out.extended = frame.hasExtendedFrameFormat();
    out.remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
    out.fd = frame.hasFlexibleDataRateFormat();
    out.bitRateSwitch = frame.hasBitrateSwitch();
    const QByteArray payload = frame.payload();
    out.length = uint8_t(std::min<qsizetype>(payload.size(), out.fd ? 64 : 8));
    std::memcpy(out.data, payload.constData(), out.length);
    return out;
}

thread_local bool t_inWorker = false;

} // namespace

struct CanBusBridge::Channel {
    enum class State { Idle, Connecting, Connected, Failed };

    QString plugin;
    QString interfaceName;
    QCanBusDevice* device = nullptr;   // worker thread only
    // The rest under the bridge's lock.
    ChannelSettings settings;
    State state = State::Idle;
    std::deque<BusFrame> classic;
    std::deque<BusFrame> fd;
    uint64_t dropped = 0;
};

struct CanBusBridge::Task {
    const std::function<void()>* run;
    bool done = false;
};

CanBusBridge& CanBusBridge::instance()
{
    static CanBusBridge bridge;
    return bridge;
}

CanBusBridge::~CanBusBridge()
{
    shutdown();
}

std::shared_ptr<CanBusBridge::Channel> CanBusBridge::find(int channel)
{
    std::lock_guard guard(m_lock);
    const auto it = m_channels.find(channel);
    return it == m_channels.end() ? nullptr : it->second;
}

QObject* CanBusBridge::ensureWorker()
{
    std::lock_guard guard(m_workerLock);
    if (m_context)
        return m_context;
    if (QCoreApplication::instance()) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("canbus bridge"));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        QObject::connect(m_thread, &QThread::started, m_context, [this] {
            t_inWorker = true;
            std::lock_guard started(m_lock);
            m_workerStarted = true;
            m_changed.notify_all();
        });
        m_thread->start();
        // The application's end stops the worker while Qt still stands.
        qAddPostRoutine([] { CanBusBridge::instance().shutdown(); });
    } else {
        // A QThread's event loop needs an application object: bring one, in our own thread.
        m_ownThread = std::thread([this] {
            t_inWorker = true;
            static char name[] = "canbus-bridge";
            static char* argv[] = {name, nullptr};
            int argc = 1;
            QCoreApplication application(argc, argv);
            QObject context;
            {
                std::lock_guard started(m_lock);
                m_context = &context;
                m_workerStarted = true;
            }
            m_changed.notify_all();
            application.exec();
        });
    }
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_workerStarted; });
    return m_context;
}

void CanBusBridge::runOn(QObject* context, const std::function<void()>& task)
{
    if (t_inWorker) {
        task();
        return;
    }
    Task pending{&task};
    std::unique_lock lock(m_lock);
    m_tasks.push_back(&pending);
    // Posted under the lock, so that the worker's taking of the task orders this post (and
    // its wake-up of the event loop) before everything the worker does next. The call
    // carries no data of ours: its hand-over goes through Qt's event queue, whose lock
    // ThreadSanitizer cannot see. The bridge is the one instance.
    QMetaObject::invokeMethod(context, [] { CanBusBridge::instance().drainTasks(); }, Qt::QueuedConnection);
    m_changed.wait(lock, [&pending] { return pending.done; });
}

void CanBusBridge::runInWorker(const std::function<void()>& task)
{
    runOn(ensureWorker(), task);
}

void CanBusBridge::drainTasks()
{
    for (;;) {
        Task* task = nullptr;
        {
            std::lock_guard guard(m_lock);
            if (m_tasks.empty())
                return;
            task = m_tasks.front();
            m_tasks.pop_front();
        }
        (*task->run)();
        {
            std::lock_guard guard(m_lock);
            task->done = true;
        }
        m_changed.notify_all();
    }
}

void CanBusBridge::shutdown()
{
    std::lock_guard guard(m_workerLock);
    if (!m_context)
        return;
    runOn(m_context, [this] {
        std::map<int, std::shared_ptr<Channel>> channels;
        {
            std::lock_guard lock(m_lock);
            channels.swap(m_channels);
        }
        for (auto& entry : channels) {
            delete entry.second->device;
            entry.second->device = nullptr;
        }
        // The worker ends its own loop: a wake-up from here could race with the end.
        if (m_thread)
            m_thread->quit();
        else
            QCoreApplication::exit(0);
    });
    if (m_thread) {
        m_thread->wait();
        delete m_context;
        delete m_thread;
        m_thread = nullptr;
    } else {
        m_ownThread.join();
    }
    std::lock_guard lock(m_lock);
    m_context = nullptr;
    m_workerStarted = false;
    m_changed.notify_all();
}

// Without an application object nothing stops the worker before the statics of the
// process go, among them the virtual bus server that our devices use. Handlers of
// std::atexit run in reverse order of registration, so ours, registered after the first
// connect (which creates that server), stops the worker first.
void CanBusBridge::registerExitHook()
{
    std::lock_guard guard(m_workerLock);
    if (m_thread || m_exitHookSet)
        return;
    m_exitHookSet = true;
    std::atexit([] { CanBusBridge::instance().shutdown(); });
}

// Worker thread: a new device for the channel, with its frames flowing into the queues.
bool CanBusBridge::createDevice(Channel& channel)
{
    QString error;
    QCanBusDevice* device = QCanBus::instance()->createDevice(channel.plugin, channel.interfaceName, &error);
    if (!device)
        return false;
    if (device->error() != QCanBusDevice::NoError) {
        delete device;
        return false;
    }
    QObject::connect(device, &QCanBusDevice::framesReceived, device, [this, &channel, device] {
        const QList<QCanBusFrame> frames = device->readAllFrames();
        {
            std::lock_guard guard(m_lock);
            enqueueLocked(channel, frames, false);
        }
        m_changed.notify_all();
    });
    QObject::connect(device, &QCanBusDevice::stateChanged, device,
                     [this, &channel](QCanBusDevice::CanBusDeviceState state) {
        {
            std::lock_guard guard(m_lock);
            if (state == QCanBusDevice::ConnectedState && channel.state == Channel::State::Connecting)
                channel.state = Channel::State::Connected;
            else if (state == QCanBusDevice::UnconnectedState && channel.state != Channel::State::Idle)
                channel.state = Channel::State::Failed;
        }
        m_changed.notify_all();
    });
    QObject::connect(device, &QCanBusDevice::errorOccurred, device, [this, &channel](QCanBusDevice::CanBusError error) {
        if (error != QCanBusDevice::ConnectionError)
            return;
        {
            std::lock_guard guard(m_lock);
            if (channel.state == Channel::State::Connecting)
                channel.state = Channel::State::Failed;
        }
        m_changed.notify_all();
    });
    channel.device = device;
    applySettings(channel);
    return true;
}

// A plugin's own time stamps are of its clock; the bridge's receive time is one clock for all.
void CanBusBridge::enqueueLocked(Channel& channel, const QList<QCanBusFrame>& frames, bool keepTimeStamps)
{
    const uint64_t now = monotonicUs();
    for (const QCanBusFrame& frame : frames) {
        const auto type = frame.frameType();
        if (type != QCanBusFrame::DataFrame && type != QCanBusFrame::RemoteRequestFrame)
            continue;
        if (frame.hasFlexibleDataRateFormat() && !channel.settings.canFd)
            continue;
        auto& queue = frame.hasFlexibleDataRateFormat() ? channel.fd : channel.classic;
        if (queue.size() >= kQueueCapacity) {
            ++channel.dropped;
            continue;
        }
        queue.push_back(fromQtFrame(frame));
        const QCanBusFrame::TimeStamp stamp = frame.timeStamp();
        const uint64_t stampUs = uint64_t(stamp.seconds()) * 1000000u + uint64_t(stamp.microSeconds());
        queue.back().timeUs = keepTimeStamps && stampUs ? stampUs : now;
    }
}

void CanBusBridge::injectFrames(int interfaceIndex, const QList<QCanBusFrame>& frames)
{
    const BusConfiguration bus = busConfiguration();
    if (interfaceIndex < 0 || interfaceIndex >= bus.interfaces.size())
        return;
    const QString& name = bus.interfaces.at(interfaceIndex);
    {
        std::lock_guard guard(m_lock);
        for (auto& entry : m_channels) {
            Channel& channel = *entry.second;
            if (channel.state == Channel::State::Connected && channel.plugin == bus.plugin
                && channel.interfaceName == name)
                enqueueLocked(channel, frames, true);
        }
    }
    m_changed.notify_all();
}

// Worker thread. Plugins take what they support; virtualcan takes only the FD switch.
void CanBusBridge::applySettings(Channel& channel)
{
    ChannelSettings settings;
    {
        std::lock_guard guard(m_lock);
        settings = channel.settings;
    }
    channel.device->setConfigurationParameter(QCanBusDevice::CanFdKey, settings.canFd);
    if (settings.bitRate > 0)
        channel.device->setConfigurationParameter(QCanBusDevice::BitRateKey, settings.bitRate);
    if (settings.canFd && settings.dataBitRate > 0)
        channel.device->setConfigurationParameter(QCanBusDevice::DataBitRateKey, settings.dataBitRate);
}

int CanBusBridge::create(int interfaceIndex)
{
    if (fails(Call::Create))
        return 0;
    const BusConfiguration bus = busConfiguration();
    if (interfaceIndex < 0 || interfaceIndex >= bus.interfaces.size())
        return 0;
    auto channel = std::make_shared<Channel>();
    channel->plugin = bus.plugin;
    channel->interfaceName = bus.interfaces.at(interfaceIndex);
    bool created = false;
    runInWorker([&] { created = createDevice(*channel); });
    if (!created)
        return 0;
    std::lock_guard guard(m_lock);
    const int id = m_nextId++;
    m_channels.emplace(id, channel);
    return id;
}

void CanBusBridge::configure(int id, const ChannelSettings& settings)
{
    const auto channel = find(id);
    if (!channel)
        return;
    {
        std::lock_guard guard(m_lock);
        channel->settings = settings;
    }
    runInWorker([&] {
        if (channel->device)
            applySettings(*channel);
    });
}

bool CanBusBridge::connect(int id)
{
    if (fails(Call::Connect))
        return false;
    const auto channel = find(id);
    if (!channel)
        return false;
    runInWorker([&] {
        if (!channel->device)
            return;
        {
            std::lock_guard guard(m_lock);
            if (channel->state == Channel::State::Connected)
                return;
            channel->state = Channel::State::Connecting;
        }
        if (!channel->device->connectDevice()) {
            std::lock_guard guard(m_lock);
            channel->state = Channel::State::Failed;
        } else if (channel->device->state() == QCanBusDevice::ConnectedState) {
            std::lock_guard guard(m_lock);
            channel->state = Channel::State::Connected;
        }
    });
    bool connected = false;
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, kConnectTimeout, [&] { return channel->state != Channel::State::Connecting; });
        connected = channel->state == Channel::State::Connected;
    }
    if (!connected) {
        disconnect(id);
        return false;
    }
    registerExitHook();
    return true;
}

// A fresh device, so that the channel can connect again at once.
void CanBusBridge::disconnect(int id)
{
    const auto channel = find(id);
    if (!channel)
        return;
    runInWorker([&] {
        delete channel->device;
        channel->device = nullptr;
        {
            std::lock_guard guard(m_lock);
            channel->state = Channel::State::Idle;
            channel->classic.clear();
            channel->fd.clear();
        }
        createDevice(*channel);
    });
    m_changed.notify_all();
}

void CanBusBridge::destroy(int id)
{
    const auto channel = find(id);
    if (!channel)
        return;
    {
        std::lock_guard guard(m_lock);
        m_channels.erase(id);
    }
    runInWorker([&] {
        delete channel->device;
        channel->device = nullptr;
    });
    m_changed.notify_all();
}

int CanBusBridge::pending(int id, FrameKind kind)
{
    const auto channel = find(id);
    if (!channel)
        return 0;
    std::lock_guard guard(m_lock);
    return int((kind == FrameKind::Fd ? channel->fd : channel->classic).size());
}

int CanBusBridge::receive(int id, FrameKind kind, BusFrame* frames, int capacity, int waitMs)
{
    if (fails(Call::Receive))
        return -1;
    const auto channel = find(id);
    if (!channel)
        return -1;
    std::unique_lock lock(m_lock);
    auto& queue = kind == FrameKind::Fd ? channel->fd : channel->classic;
    if (waitMs > 0)
        m_changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [&] { return !queue.empty() || !m_channels.count(id); });
    const int count = int(std::min<size_t>(size_t(std::max(capacity, 0)), queue.size()));
    std::copy_n(queue.begin(), count, frames);
    queue.erase(queue.begin(), queue.begin() + count);
    return count;
}

bool CanBusBridge::fails(Call call)
{
    ++m_attempts[size_t(call)];
    return m_failing == call;
}

bool CanBusBridge::transmit(int id, const BusFrame& frame)
{
    if (fails(Call::Transmit))
        return false;
    const auto channel = find(id);
    if (!channel)
        return false;
    bool written = false;
    runInWorker([&] {
        written = channel->device && channel->device->state() == QCanBusDevice::ConnectedState
            && channel->device->writeFrame(toQtFrame(frame));
    });
    return written;
}

uint64_t CanBusBridge::droppedFrames(int id)
{
    const auto channel = find(id);
    if (!channel)
        return 0;
    std::lock_guard guard(m_lock);
    return channel->dropped;
}

} // namespace canbus
