#include "canbench/device/polledreceiver.h"

#include "canbench/device/canconnection.h"
#include "canbench/device/vendorcanlibrary.h"
#include "canbench/frames/frameconversions.h"
#include "canbench/frames/framemetatypes.h"
#include "canbench/frames/threadend.h"

#include <utility>

PolledReceiver::PolledReceiver(CanConnection& connection)
    : m_connection(connection)
{
    registerFrameMetaTypes();
}

PolledReceiver::~PolledReceiver()
{
    stopReceiving();
}

void PolledReceiver::startReceiving()
{
    stopReceiving();
    m_stopRequested = false;
    start();
}

void PolledReceiver::stopReceiving()
{
    m_stopRequested = true;
    wait();
    acceptThreadEnd(this);
}

void PolledReceiver::take(const VCI_CAN_OBJ& frame, int channel)
{
    CanDisplayFrame shown = toDisplayFrame(frame, uint8_t(channel), FrameDirection::Received);
    shown.timeUs = frame.TimeFlag ? m_clock.toFrameTime(channel, uint64_t(frame.TimeStamp) * kUsbCan2TimeStepUs)
                                  : frameClockNowUs();
    m_pass.append(shown);
}

void PolledReceiver::handOver()
{
    if (!m_batch.isEmpty())
        emit framesReceived(std::exchange(m_batch, {}));
    m_handOff.handedOver();
}

// A pass that the bound refuses is dropped whole.
void PolledReceiver::run()
{
    m_clock.reset();
    while (!m_stopRequested) {
        m_connection.poll([this](const VCI_CAN_OBJ& frame, int channel) { take(frame, channel); });
        if (!m_pass.isEmpty() && m_handOff.admit(int(m_pass.size()))) {
            m_batch += m_pass;
            m_handOff.noteGathered(frameClockNowUs());
        }
        m_pass.clear();
        if (m_handOff.due(frameClockNowUs(), m_batch.size() >= kBatchCapacity))
            handOver();
        msleep(ReceiveHandOff::kPassPauseMs);
    }
    handOver();
    markThreadEnd(this);
}
