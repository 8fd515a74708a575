#include "canbench/frames/frameconversions.h"

#include <algorithm>
#include <cstring>

namespace {

// A length field is copied as given, but never more bytes than the source record holds:
// a library or adapter reporting a bad length must not make us read past the record.
template <size_t N>
void copyPayload(CanDisplayFrame& out, uint8_t length, const uint8_t (&data)[N])
{
    out.length = static_cast<uint8_t>(std::min<size_t>(length, N));
    std::memcpy(out.data, data, out.length);
}

CanDisplayFrame fromIdentifierWord(uint32_t word, uint8_t channel, FrameProtocol protocol, FrameDirection direction)
{
    CanDisplayFrame out{};
    out.identifier = canIdentifier(word);
    out.remote = canIdIsRemote(word) ? 1 : 0;
    out.extended = canIdIsExtended(word) ? 1 : 0;
    out.channel = channel;
    out.protocol = protocol;
    out.direction = direction;
    return out;
}

} // namespace

CanDisplayFrame toDisplayFrame(const ZCAN_Receive_Data& frame, uint8_t channel)
{
    CanDisplayFrame out = fromIdentifierWord(frame.canId, channel, FrameProtocol::Can, FrameDirection::Received);
    copyPayload(out, frame.dataLen, frame.data);
    return out;
}

CanDisplayFrame toDisplayFrame(const ZCAN_ReceiveFD_Data& frame, uint8_t channel)
{
    const FrameProtocol protocol = frame.fdFlags ? FrameProtocol::CanFdBrs : FrameProtocol::CanFd;
    CanDisplayFrame out = fromIdentifierWord(frame.canId, channel, protocol, FrameDirection::Received);
    copyPayload(out, frame.dataLen, frame.data);
    return out;
}

CanDisplayFrame toDisplayFrame(const VCI_CAN_OBJ& frame, uint8_t channel, FrameDirection direction)
{
    CanDisplayFrame out{};
    out.identifier = frame.ID;
    out.remote = frame.RemoteFlag ? 1 : 0;
    out.extended = frame.ExternFlag ? 1 : 0;
    out.channel = channel;
    out.protocol = FrameProtocol::Can;
    out.direction = direction;
    copyPayload(out, frame.DataLen, frame.Data);
    return out;
}

CanDisplayFrame toDisplayFrame(const CanFdTransmitData& frame, uint8_t channel, FrameDirection direction)
{
    const FrameProtocol protocol = frame.fdFlags ? FrameProtocol::CanFdBrs : FrameProtocol::CanFd;
    CanDisplayFrame out = fromIdentifierWord(frame.canId, channel, protocol, direction);
    copyPayload(out, frame.dataLen, frame.data);
    return out;
}

CanDisplayFrame toDisplayFrame(const CanTransmitData& frame, uint8_t channel, FrameDirection direction)
{
    CanDisplayFrame out = fromIdentifierWord(frame.canId, channel, FrameProtocol::Can, direction);
    copyPayload(out, frame.dataLen, frame.data);
    return out;
}

// The adapter record is the classic record without its last three bytes; time flag, send
// type and reserved bytes are never carried over.
template <typename To, typename From>
To copySharedFields(const From& frame)
{
    To out{};
    out.ID = frame.ID;
    out.TimeStamp = frame.TimeStamp;
    out.RemoteFlag = frame.RemoteFlag;
    out.ExternFlag = frame.ExternFlag;
    out.DataLen = frame.DataLen;
    std::memcpy(out.Data, frame.Data, sizeof out.Data);
    return out;
}

VCI_CAN_OBJ toCanObj(const AdapterFrame& frame)
{
    return copySharedFields<VCI_CAN_OBJ>(frame);
}

AdapterFrame toAdapterFrame(const VCI_CAN_OBJ& frame)
{
    return copySharedFields<AdapterFrame>(frame);
}

CanTransmitData toTransmitData(const VCI_CAN_OBJ& frame)
{
    CanTransmitData out{};
    out.canId = makeCanId(frame.ID, frame.ExternFlag, frame.RemoteFlag, 0);
    out.dataLen = frame.DataLen;
    std::memcpy(out.data, frame.Data, sizeof out.data);
    return out;
}

VCI_CAN_OBJ toCanObj(const CanDisplayFrame& frame)
{
    VCI_CAN_OBJ out{};
    out.ID = frame.identifier;
    out.RemoteFlag = frame.remote;
    out.ExternFlag = frame.extended;
    out.DataLen = std::min<uint8_t>(frame.length, sizeof out.Data);
    std::memcpy(out.Data, frame.data, out.DataLen);
    return out;
}

CanFdTransmitData toFdTransmitData(const CanDisplayFrame& frame)
{
    CanFdTransmitData out{};
    out.canId = makeCanId(frame.identifier, frame.extended, frame.remote, 0);
    out.dataLen = std::min<uint8_t>(frame.length, sizeof out.data);
    out.fdFlags = frame.protocol == FrameProtocol::CanFdBrs ? 1 : 0;
    std::memcpy(out.data, frame.data, out.dataLen);
    return out;
}
