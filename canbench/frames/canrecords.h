#pragma once
// The fixed frame records that every part of the workbench shares. Three of them are
// exchanged byte for byte with the adapter libraries, so their layouts are checked at
// compile time. This header stays free of Qt: the Windows-only sources use it too.

#include <cstddef>
#include <cstdint>

#include "adapterframe.h"

// Classic CAN frame record of ControlCAN.dll, and the workbench's general frame type.
struct VCI_CAN_OBJ {
    uint32_t ID;          // bare 11- or 29-bit identifier, no flag bits
    uint32_t TimeStamp;
    uint8_t TimeFlag;
    uint8_t SendType;
    uint8_t RemoteFlag;   // nonzero: remote frame
    uint8_t ExternFlag;   // nonzero: 29-bit identifier
    uint8_t DataLen;      // 0..8
    uint8_t Data[8];
    uint8_t Reserved[3];
};

// Received classic frame of ControlCANFD.dll; the identifier word carries the flags.
struct ZCAN_Receive_Data {
    uint32_t canId;
    uint8_t dataLen;
    uint8_t reserved[3];
    uint8_t data[8];
    uint64_t timeStamp;
};

// Received CAN FD frame of ControlCANFD.dll.
struct ZCAN_ReceiveFD_Data {
    uint32_t canId;
    uint8_t dataLen;      // 0..64
    uint8_t fdFlags;      // nonzero: bit rate switched
    uint8_t reserved[2];
    uint8_t data[64];
    uint64_t timeStamp;
};

// Classic frame handed to ControlCANFD.dll for sending.
struct CanTransmitData {
    uint32_t canId;
    uint8_t dataLen;
    uint8_t reserved[3];
    uint8_t data[8];
    uint32_t transmitType;
};

// CAN FD frame handed to ControlCANFD.dll for sending.
struct CanFdTransmitData {
    uint32_t canId;
    uint8_t dataLen;
    uint8_t fdFlags;      // 1: bit-rate switch requested
    uint8_t reserved[2];
    uint8_t data[64];
    uint32_t transmitType;
};

enum class FrameProtocol : uint8_t { Can = 0, CanFd = 1, CanFdBrs = 2 };
enum class FrameDirection : uint8_t { Received = 0, Sent = 1 };

// The panel's common shape of a frame on its way to the table.
struct CanDisplayFrame {
    uint32_t identifier;
    uint8_t remote;
    uint8_t extended;
    uint8_t channel;      // 0 = CAN1, 1 = CAN2
    uint8_t length;       // 0..64
    FrameProtocol protocol;
    FrameDirection direction;
    uint8_t data[64];
    int64_t timeUs;       // when the frame was taken from or handed to the device (frametime.h)
};

static_assert(sizeof(VCI_CAN_OBJ) == 24, "VCI_CAN_OBJ layout");
static_assert(offsetof(VCI_CAN_OBJ, TimeStamp) == 4 && offsetof(VCI_CAN_OBJ, TimeFlag) == 8
                  && offsetof(VCI_CAN_OBJ, SendType) == 9 && offsetof(VCI_CAN_OBJ, RemoteFlag) == 10
                  && offsetof(VCI_CAN_OBJ, ExternFlag) == 11 && offsetof(VCI_CAN_OBJ, DataLen) == 12
                  && offsetof(VCI_CAN_OBJ, Data) == 13 && offsetof(VCI_CAN_OBJ, Reserved) == 21,
              "VCI_CAN_OBJ offsets");
static_assert(sizeof(ZCAN_Receive_Data) == 24, "ZCAN_Receive_Data layout");
static_assert(offsetof(ZCAN_Receive_Data, dataLen) == 4 && offsetof(ZCAN_Receive_Data, data) == 8
                  && offsetof(ZCAN_Receive_Data, timeStamp) == 16,
              "ZCAN_Receive_Data offsets");
static_assert(sizeof(ZCAN_ReceiveFD_Data) == 80, "ZCAN_ReceiveFD_Data layout");
static_assert(offsetof(ZCAN_ReceiveFD_Data, dataLen) == 4 && offsetof(ZCAN_ReceiveFD_Data, fdFlags) == 5
                  && offsetof(ZCAN_ReceiveFD_Data, data) == 8 && offsetof(ZCAN_ReceiveFD_Data, timeStamp) == 72,
              "ZCAN_ReceiveFD_Data offsets");
static_assert(sizeof(CanTransmitData) == 20, "CanTransmitData layout");
static_assert(offsetof(CanTransmitData, dataLen) == 4 && offsetof(CanTransmitData, data) == 8
                  && offsetof(CanTransmitData, transmitType) == 16,
              "CanTransmitData offsets");
static_assert(sizeof(CanFdTransmitData) == 76, "CanFdTransmitData layout");
static_assert(offsetof(CanFdTransmitData, dataLen) == 4 && offsetof(CanFdTransmitData, fdFlags) == 5
                  && offsetof(CanFdTransmitData, data) == 8 && offsetof(CanFdTransmitData, transmitType) == 72,
              "CanFdTransmitData offsets");
static_assert(sizeof(AdapterFrame) == 21, "AdapterFrame layout");
static_assert(offsetof(AdapterFrame, DataLen) == 12 && offsetof(AdapterFrame, Data) == 13, "AdapterFrame offsets");
static_assert(sizeof(AdapterFrame[3]) == 63, "AdapterFrame stride");

// Identifier word of ControlCANFD.dll: bit 31 extended, bit 30 remote, bit 29 error.
constexpr uint32_t kCanIdMask = 0x1FFFFFFF;
constexpr uint32_t kCanIdExtendedFlag = 0x80000000u;
constexpr uint32_t kCanIdRemoteFlag = 0x40000000u;
constexpr uint32_t kCanIdErrorFlag = 0x20000000u;

constexpr uint32_t makeCanId(uint32_t identifier, uint32_t extended, uint32_t remote, uint32_t error)
{
    return identifier | (extended ? kCanIdExtendedFlag : 0) | (remote ? kCanIdRemoteFlag : 0)
        | (error ? kCanIdErrorFlag : 0);
}

constexpr uint32_t canIdentifier(uint32_t word)
{
    return word & kCanIdMask;
}
constexpr bool canIdIsExtended(uint32_t word)
{
    return (word & kCanIdExtendedFlag) != 0;
}
constexpr bool canIdIsRemote(uint32_t word)
{
    return (word & kCanIdRemoteFlag) != 0;
}

// Data-length choices of the send group.
constexpr int kClassicLengths[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int kFdLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};
