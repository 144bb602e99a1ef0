// A stand-in for cfgmgr32.dll, for the guest run only: Wine 8's configuration manager lacks
// CM_Get_Device_Interface_PropertyW, without which hidapi's hid_init fails and the Windows
// build never reaches a device under Wine. This DLL answers that one function (an
// interface's device instance id, through SetupAPI, which Wine has) and hands every other
// export on to Wine's own cfgmgr32.dll, unchanged.
//
// It is a test fixture, not part of the product: it is built only with the tests, into
// <build>/test-only/ (never the program folder), has no install rule, and the packages
// refuse a cfgmgr32.dll (MakePackages.cmake). Wine loads it only where the guest run puts
// it beside talvorn-cli.exe in a folder of its own and asks for it with
// WINEDLLOVERRIDES=cfgmgr32=n,b; without that override Wine keeps its built-in one even
// beside the program. On Windows the system's configuration manager has the function.
#include <windows.h>

#include <setupapi.h>

namespace {

using Configret = DWORD;
constexpr Configret kSuccess = 0x00;         // CR_SUCCESS
constexpr Configret kInvalidPointer = 0x03;  // CR_INVALID_POINTER
constexpr Configret kInvalidFlag = 0x0B;     // CR_INVALID_FLAG
constexpr Configret kBufferSmall = 0x1A;     // CR_BUFFER_SMALL
constexpr Configret kNoSuchValue = 0x25;     // CR_NO_SUCH_VALUE
constexpr Configret kNotImplemented = 0x34;  // CR_CALL_NOT_IMPLEMENTED
constexpr Configret kNoSuchInterface = 0x37; // CR_NO_SUCH_DEVICE_INTERFACE
constexpr ULONG kPropertyTypeString = 0x12;  // DEVPROP_TYPE_STRING
constexpr DWORD kMaxDeviceIdLength = 200;    // MAX_DEVICE_ID_LEN

struct PropertyKey { // DEVPROPKEY
    GUID fmtid;
    ULONG pid;
};
// DEVPKEY_Device_InstanceId
constexpr PropertyKey kInstanceId{
    {0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}}, 256};

bool sameKey(const PropertyKey &a, const PropertyKey &b) {
    return a.pid == b.pid && IsEqualGUID(a.fmtid, b.fmtid);
}

// The device instance id behind an interface path, or false.
bool instanceIdOf(const wchar_t *interfacePath, wchar_t *id, DWORD capacity) {
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    SP_DEVINFO_DATA deviceData{};
    deviceData.cbSize = sizeof deviceData;
    if (SetupDiOpenDeviceInterfaceW(set, interfacePath, 0, &interfaceData)) {
        // Asked without a buffer, it still fills in the device; the "too small" is expected.
        const BOOL detail =
            SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, nullptr, &deviceData);
        if (detail || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
            found = SetupDiGetDeviceInstanceIdW(set, &deviceData, id, capacity, nullptr);
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

Configret notImplemented() {
    return kNotImplemented;
}

} // namespace

extern "C" __declspec(dllexport) Configret WINAPI
    CM_Get_Device_Interface_PropertyW(const wchar_t *interfacePath, const PropertyKey *key,
                                      ULONG *type, BYTE *buffer, ULONG *size, ULONG flags) {
    if (!interfacePath || !key || !type || !size)
        return kInvalidPointer;
    if (flags != 0)
        return kInvalidFlag;
    // The instance id is all hidapi needs to find the device node; it asks nothing else.
    if (!sameKey(*key, kInstanceId))
        return kNoSuchValue;
    wchar_t id[kMaxDeviceIdLength + 1] = {};
    if (!instanceIdOf(interfacePath, id, kMaxDeviceIdLength + 1))
        return kNoSuchInterface;
    const ULONG bytes = ULONG((lstrlenW(id) + 1) * sizeof(wchar_t));
    *type = kPropertyTypeString;
    if (!buffer || *size < bytes) {
        *size = bytes;
        return kBufferSmall;
    }
    CopyMemory(buffer, id, bytes);
    *size = bytes;
    return kSuccess;
}

// Each other export is a jump through a pointer that starts at "not implemented" and is set
// to Wine's own function when this DLL is loaded: a jump keeps every argument as it was.
#define HAND_ON(name)                                                                              \
    extern "C" void *wine_##name;                                                                  \
    void *wine_##name = reinterpret_cast<void *>(&notImplemented);                                 \
    __asm__(".text\n.globl " #name "\n" #name ":\n\tjmp *wine_" #name "(%rip)\n"                   \
            ".section .drectve\n.ascii \" -export:" #name "\"\n.text\n");
#include "WineCfgmgr32Exports.h"
#undef HAND_ON

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void *) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    // Wine's own, by its full path: by name alone the loader would give back this DLL.
    wchar_t path[MAX_PATH + 32] = {};
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return FALSE;
    lstrcatW(path, L"\\cfgmgr32.dll");
    HMODULE wine = LoadLibraryExW(path, nullptr, 0);
    if (!wine)
        return FALSE;
#define HAND_ON(name)                                                                              \
    if (FARPROC function = GetProcAddress(wine, #name))                                            \
        wine_##name = reinterpret_cast<void *>(function);
#include "WineCfgmgr32Exports.h"
#undef HAND_ON
    return TRUE;
}
