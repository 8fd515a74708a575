// The vendors' libraries on Windows, loaded at run time and called by ordinal. A PC
// without one of them still starts: that family's calls fail, and so its open fails like
// any other open failure. Qt-free.

#include "canbench/device/vendorcanlibrary.h"

#include <windows.h>

namespace {

// Loads a library once and resolves its entries by ordinal; a missing library or entry
// resolves to nullptr.
class OrdinalLibrary {
public:
    explicit OrdinalLibrary(const wchar_t* name)
        : m_module(LoadLibraryW(name))
    {
    }
    ~OrdinalLibrary()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    OrdinalLibrary(const OrdinalLibrary&) = delete;
    OrdinalLibrary& operator=(const OrdinalLibrary&) = delete;

    template <typename Function>
    Function entry(WORD ordinal) const
    {
        if (!m_module)
            return nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal))));
    }

private:
    HMODULE m_module;
};

// ControlCANFD.dll
using FdOpenDevice = void*(__stdcall*)(UINT, UINT, UINT);
using FdGetProperty = void*(__stdcall*)(void*);
using FdReleaseProperty = UINT(__stdcall*)(void*);
using FdCloseDevice = UINT(__stdcall*)(void*);
using FdInitChannel = void*(__stdcall*)(void*, UINT, const CanFdChannelConfig*);
using FdStartChannel = UINT(__stdcall*)(void*);
using FdPending = UINT(__stdcall*)(void*, BYTE);
using FdReceive = UINT(__stdcall*)(void*, ZCAN_Receive_Data*, UINT, INT);
using FdReceiveFd = UINT(__stdcall*)(void*, ZCAN_ReceiveFD_Data*, UINT, INT);
using FdTransmit = UINT(__stdcall*)(void*, const CanTransmitData*, UINT);
using FdTransmitFd = UINT(__stdcall*)(void*, const CanFdTransmitData*, UINT);
// The property interface starts with its setter.
struct PropertyInterface {
    int(__stdcall* setValue)(const char* path, const char* value);
};

// ControlCAN.dll
using OpenDevice = DWORD(__stdcall*)(DWORD, DWORD, DWORD);
using InitCan = DWORD(__stdcall*)(DWORD, DWORD, DWORD, const VCI_INIT_CONFIG*);
using StartCan = DWORD(__stdcall*)(DWORD, DWORD, DWORD);
using Receive = ULONG(__stdcall*)(DWORD, DWORD, DWORD, VCI_CAN_OBJ*, ULONG, INT);
using Transmit = ULONG(__stdcall*)(DWORD, DWORD, DWORD, const VCI_CAN_OBJ*, ULONG);
using ResetCan = DWORD(__stdcall*)(DWORD, DWORD, DWORD);
using CloseDevice = DWORD(__stdcall*)(DWORD, DWORD);

void* toPointer(CanHandle handle)
{
    return reinterpret_cast<void*>(handle);
}
CanHandle toHandle(void* pointer)
{
    return reinterpret_cast<CanHandle>(pointer);
}

class WindowsVendorLibrary final : public VendorCanLibrary {
public:
    WindowsVendorLibrary()
        : m_canFd(L"ControlCANFD.dll")
        , m_can(L"ControlCAN.dll")
    {
        m_fdOpenDevice = m_canFd.entry<FdOpenDevice>(1);
        m_fdCloseDevice = m_canFd.entry<FdCloseDevice>(2);
        m_fdInitChannel = m_canFd.entry<FdInitChannel>(5);
        m_fdStartChannel = m_canFd.entry<FdStartChannel>(6);
        m_fdPending = m_canFd.entry<FdPending>(11);
        m_fdTransmit = m_canFd.entry<FdTransmit>(12);
        m_fdReceive = m_canFd.entry<FdReceive>(13);
        m_fdTransmitFd = m_canFd.entry<FdTransmitFd>(14);
        m_fdReceiveFd = m_canFd.entry<FdReceiveFd>(15);
        m_fdGetProperty = m_canFd.entry<FdGetProperty>(16);
        m_fdReleaseProperty = m_canFd.entry<FdReleaseProperty>(17);

        m_closeDevice = m_can.entry<CloseDevice>(2);
        m_initCan = m_can.entry<InitCan>(5);
        m_openDevice = m_can.entry<OpenDevice>(6);
        m_receive = m_can.entry<Receive>(10);
        m_resetCan = m_can.entry<ResetCan>(11);
        m_startCan = m_can.entry<StartCan>(13);
        m_transmit = m_can.entry<Transmit>(14);
    }

    CanHandle fdOpenDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t reserved) override
    {
        return m_fdOpenDevice ? toHandle(m_fdOpenDevice(deviceType, deviceIndex, reserved)) : 0;
    }
    CanHandle fdGetProperty(CanHandle device) override
    {
        return m_fdGetProperty ? toHandle(m_fdGetProperty(toPointer(device))) : 0;
    }
    int fdSetProperty(CanHandle property, const char* path, const char* value) override
    {
        auto* setter = static_cast<PropertyInterface*>(toPointer(property));
        return setter && setter->setValue ? setter->setValue(path, value) : 0;
    }
    void fdReleaseProperty(CanHandle property) override
    {
        if (m_fdReleaseProperty)
            m_fdReleaseProperty(toPointer(property));
    }
    void fdCloseDevice(CanHandle device) override
    {
        if (m_fdCloseDevice)
            m_fdCloseDevice(toPointer(device));
    }
    CanHandle fdInitChannel(CanHandle device, uint32_t channel, const CanFdChannelConfig* config) override
    {
        return m_fdInitChannel ? toHandle(m_fdInitChannel(toPointer(device), channel, config)) : 0;
    }
    uint32_t fdStartChannel(CanHandle channel) override
    {
        return m_fdStartChannel ? m_fdStartChannel(toPointer(channel)) : 0;
    }
    uint32_t fdPendingFrames(CanHandle channel, PendingKind kind) override
    {
        return m_fdPending ? m_fdPending(toPointer(channel), BYTE(kind)) : 0;
    }
    uint32_t fdReceive(CanHandle channel, ZCAN_Receive_Data* frames, uint32_t count, int waitMs) override
    {
        return m_fdReceive ? m_fdReceive(toPointer(channel), frames, count, waitMs) : 0;
    }
    uint32_t fdReceiveFd(CanHandle channel, ZCAN_ReceiveFD_Data* frames, uint32_t count, int waitMs) override
    {
        return m_fdReceiveFd ? m_fdReceiveFd(toPointer(channel), frames, count, waitMs) : 0;
    }
    uint32_t fdTransmit(CanHandle channel, const CanTransmitData* frames, uint32_t count) override
    {
        return m_fdTransmit ? m_fdTransmit(toPointer(channel), frames, count) : 0;
    }
    uint32_t fdTransmitFd(CanHandle channel, const CanFdTransmitData* frames, uint32_t count) override
    {
        return m_fdTransmitFd ? m_fdTransmitFd(toPointer(channel), frames, count) : 0;
    }

    uint32_t openDevice(uint32_t deviceType, uint32_t deviceIndex, uint32_t reserved) override
    {
        return m_openDevice ? m_openDevice(deviceType, deviceIndex, reserved) : 0;
    }
    uint32_t initCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, const VCI_INIT_CONFIG* config) override
    {
        return m_initCan ? m_initCan(deviceType, deviceIndex, can, config) : 0;
    }
    uint32_t startCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can) override
    {
        return m_startCan ? m_startCan(deviceType, deviceIndex, can) : 0;
    }
    int receive(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, VCI_CAN_OBJ* frames, uint32_t capacity,
                int waitMs) override
    {
        // The library reports an error as (ULONG)-1; read as signed it is "none".
        return m_receive ? static_cast<int>(m_receive(deviceType, deviceIndex, can, frames, capacity, waitMs)) : 0;
    }
    uint32_t transmit(uint32_t deviceType, uint32_t deviceIndex, uint32_t can, const VCI_CAN_OBJ* frames,
                      uint32_t count) override
    {
        return m_transmit ? m_transmit(deviceType, deviceIndex, can, frames, count) : 0;
    }
    uint32_t resetCan(uint32_t deviceType, uint32_t deviceIndex, uint32_t can) override
    {
        return m_resetCan ? m_resetCan(deviceType, deviceIndex, can) : 0;
    }
    uint32_t closeDevice(uint32_t deviceType, uint32_t deviceIndex) override
    {
        return m_closeDevice ? m_closeDevice(deviceType, deviceIndex) : 0;
    }

private:
    OrdinalLibrary m_canFd;
    OrdinalLibrary m_can;

    FdOpenDevice m_fdOpenDevice;
    FdCloseDevice m_fdCloseDevice;
    FdInitChannel m_fdInitChannel;
    FdStartChannel m_fdStartChannel;
    FdPending m_fdPending;
    FdTransmit m_fdTransmit;
    FdReceive m_fdReceive;
    FdTransmitFd m_fdTransmitFd;
    FdReceiveFd m_fdReceiveFd;
    FdGetProperty m_fdGetProperty;
    FdReleaseProperty m_fdReleaseProperty;

    CloseDevice m_closeDevice;
    InitCan m_initCan;
    OpenDevice m_openDevice;
    Receive m_receive;
    ResetCan m_resetCan;
    StartCan m_startCan;
    Transmit m_transmit;
};

} // namespace

VendorCanLibrary& platformVendorCanLibrary()
{
    static WindowsVendorLibrary library;
    return library;
}
