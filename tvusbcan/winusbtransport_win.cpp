// The USB transport on Windows: WinUSB over the adapter's device interface, found through
// the configuration manager. Qt-free.

#include "tvusbcan/usbtransport.h"

// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <cfgmgr32.h>
#include <objbase.h>
#include <winusb.h>

namespace tvusb {

namespace {

class WinUsbTransport final : public UsbTransport {
public:
    ListResult listDeviceInterfaces(const wchar_t* interfaceClass, std::vector<std::wstring>& paths) override
    {
        GUID guid;
        if (CLSIDFromString(interfaceClass, &guid) != NOERROR)
            return ListResult::BadInterfaceClass;
        ULONG size = 0;
        if (CM_Get_Device_Interface_List_SizeW(&size, &guid, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT)
            != CR_SUCCESS)
            return ListResult::QueryFailed;
        std::vector<wchar_t> list(size ? size : 1, L'\0');
        if (CM_Get_Device_Interface_ListW(&guid, nullptr, list.data(), size, CM_GET_DEVICE_INTERFACE_LIST_PRESENT)
            != CR_SUCCESS)
            return ListResult::QueryFailed;
        paths.clear();
        for (const wchar_t* entry = list.data(); *entry; entry += wcslen(entry) + 1)
            paths.emplace_back(entry);
        return ListResult::Ok;
    }

    bool openPath(const std::wstring& path) override
    {
        m_device = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
        return m_device != INVALID_HANDLE_VALUE;
    }

    bool initializeUsb() override
    {
        WINUSB_INTERFACE_HANDLE handle = nullptr;
        if (!WinUsb_Initialize(m_device, &handle))
            return false;
        m_usb = handle;
        return true;
    }

    bool controlTransfer(const ControlRequest& request, uint8_t* buffer, uint32_t capacity,
                         uint32_t& transferred) override
    {
        WINUSB_SETUP_PACKET setup{};
        setup.RequestType = request.requestType;
        setup.Request = request.request;
        setup.Value = request.value;
        setup.Index = request.index;
        setup.Length = request.length;
        ULONG done = 0;
        const BOOL ok = WinUsb_ControlTransfer(m_usb, setup, buffer, capacity, &done, nullptr);
        transferred = done;
        return ok != FALSE;
    }

    bool resetPipe(uint8_t pipe) override { return WinUsb_ResetPipe(m_usb, pipe) != FALSE; }

    bool setPipeTimeout(uint8_t pipe, uint32_t milliseconds) override
    {
        ULONG value = milliseconds;
        return WinUsb_SetPipePolicy(m_usb, pipe, PIPE_TRANSFER_TIMEOUT, sizeof value, &value) != FALSE;
    }

    bool readPipe(uint8_t pipe, uint8_t* buffer, uint32_t capacity, uint32_t& transferred) override
    {
        ULONG done = 0;
        const BOOL ok = WinUsb_ReadPipe(m_usb, pipe, buffer, capacity, &done, nullptr);
        transferred = done;
        return ok != FALSE;
    }

    bool writePipe(uint8_t pipe, const uint8_t* data, uint32_t size, uint32_t& transferred) override
    {
        ULONG done = 0;
        const BOOL ok = WinUsb_WritePipe(m_usb, pipe, const_cast<PUCHAR>(data), size, &done, nullptr);
        transferred = done;
        return ok != FALSE;
    }

    // Each handle is forgotten as soon as it is closed: when the other one fails, the next
    // close must not close it a second time.
    bool closePath() override
    {
        if (m_device == INVALID_HANDLE_VALUE)
            return true;
        if (!CloseHandle(m_device))
            return false;
        m_device = INVALID_HANDLE_VALUE;
        return true;
    }

    bool usbInitialized() const override { return m_usb != nullptr; }

    bool freeUsb() override
    {
        if (!WinUsb_Free(m_usb))
            return false;
        m_usb = nullptr;
        return true;
    }

    void forgetHandles() override
    {
        m_device = INVALID_HANDLE_VALUE;
        m_usb = nullptr;
    }

    long lastError() const override { return static_cast<long>(GetLastError()); }

    std::string errorMessage(long code) const override
    {
        char* text = nullptr;
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<LPSTR>(&text), 0, nullptr);
        std::string message = length && text ? std::string(text, length) : std::string();
        LocalFree(text);
        return message;
    }

private:
    HANDLE m_device = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE m_usb = nullptr;
};

} // namespace

UsbTransport& platformTransport()
{
    static WinUsbTransport transport;
    return transport;
}

} // namespace tvusb
