// A stand-in for cfgmgr32.dll, for the guest run only. Without it hidapi's Windows backend
// never reaches a device under Wine 8: Wine's configuration manager lacks
// CM_Get_Device_Interface_PropertyW (hid_init fails), and has CM_Get_Device_Interface_ListW
// and CM_Get_Device_Interface_List_SizeW as stubs that fail (every enumeration is empty).
// This DLL answers those three through SetupAPI's device-interface enumeration, which Wine
// has, and hands every other export on to Wine's own cfgmgr32.dll, unchanged.
//
// It is a test fixture, not part of the product: it is built only with the tests, into
// <build>/test-only/ (never the program folder), has no install rule, and the packages
// refuse a cfgmgr32.dll (MakePackages.cmake). Wine loads it only where the guest run puts
// it beside talvorn-cli.exe in a folder of its own and asks for it with
// WINEDLLOVERRIDES=cfgmgr32=n,b; without that override Wine keeps its built-in one even
// beside the program. On Windows the system's configuration manager has all three.
#include <windows.h>

#include <objbase.h>
#include <setupapi.h>

#include <string>
#include <vector>

namespace {

using Configret = DWORD;
constexpr Configret kSuccess = 0x00;         // CR_SUCCESS
constexpr Configret kInvalidPointer = 0x03;  // CR_INVALID_POINTER
constexpr Configret kInvalidFlag = 0x0B;     // CR_INVALID_FLAG
constexpr Configret kFailure = 0x13;         // CR_FAILURE
constexpr Configret kBufferSmall = 0x1A;     // CR_BUFFER_SMALL
constexpr Configret kNoSuchValue = 0x25;     // CR_NO_SUCH_VALUE
constexpr Configret kNotImplemented = 0x34;  // CR_CALL_NOT_IMPLEMENTED
constexpr Configret kNoSuchInterface = 0x37; // CR_NO_SUCH_DEVICE_INTERFACE
constexpr ULONG kPresentOnly = 0x0;          // CM_GET_DEVICE_INTERFACE_LIST_PRESENT
constexpr ULONG kListFlags = 0x1;            // ... | CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES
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

struct Interface {
    std::wstring path;
    std::wstring instanceId;
};

// The interfaces of a class (of one device, when an instance id is given), with each one's
// device instance id. False when SetupAPI cannot list them.
bool interfacesOf(const GUID &interfaceClass, const wchar_t *deviceId, bool presentOnly,
                  std::vector<Interface> &found) {
    const DWORD flags = DIGCF_DEVICEINTERFACE | (presentOnly ? DIGCF_PRESENT : 0);
    HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, deviceId, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &interfaceData);
         ++index) {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            continue;
        std::vector<BYTE> buffer(size);
        auto *detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W *>(buffer.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        if (!SetupDiGetDeviceInterfaceDetailW(set, &interfaceData, detail, size, nullptr,
                                              &deviceData))
            continue;
        wchar_t id[kMaxDeviceIdLength + 1] = {};
        if (!SetupDiGetDeviceInstanceIdW(set, &deviceData, id, kMaxDeviceIdLength + 1, nullptr))
            id[0] = L'\0';
        found.push_back({detail->DevicePath, id});
    }
    SetupDiDestroyDeviceInfoList(set);
    return true;
}

// The paths as one list: each ends with a NUL, the list with one more.
std::wstring pathList(const std::vector<Interface> &interfaces) {
    std::wstring list;
    for (const Interface &item : interfaces) {
        list += item.path;
        list += L'\0';
    }
    list += L'\0';
    return list;
}

Configret listFor(const GUID *interfaceClass, const wchar_t *deviceId, ULONG flags,
                  std::wstring &list) {
    if (!interfaceClass)
        return kInvalidPointer;
    if (flags & ~kListFlags)
        return kInvalidFlag;
    std::vector<Interface> interfaces;
    if (!interfacesOf(*interfaceClass, deviceId && *deviceId ? deviceId : nullptr,
                      flags == kPresentOnly, interfaces))
        return kFailure;
    list = pathList(interfaces);
    return kSuccess;
}

// The interface class of a path: the GUID it ends with, "...#{4d1e55b2-...}".
bool classOfPath(const std::wstring &path, GUID &interfaceClass) {
    const std::size_t open = path.rfind(L'{');
    if (open == std::wstring::npos || path.back() != L'}')
        return false;
    std::wstring text = path.substr(open);
    return IIDFromString(text.data(), &interfaceClass) == S_OK;
}

Configret notImplemented() {
    return kNotImplemented;
}

} // namespace

extern "C" __declspec(dllexport) Configret WINAPI
    CM_Get_Device_Interface_List_SizeW(ULONG *length, GUID *interfaceClass, const wchar_t *deviceId,
                                       ULONG flags) {
    if (!length)
        return kInvalidPointer;
    std::wstring list;
    const Configret result = listFor(interfaceClass, deviceId, flags, list);
    *length = result == kSuccess ? ULONG(list.size()) : 0;
    return result;
}

extern "C" __declspec(dllexport) Configret WINAPI
    CM_Get_Device_Interface_ListW(GUID *interfaceClass, const wchar_t *deviceId, wchar_t *buffer,
                                  ULONG length, ULONG flags) {
    if (!buffer || length == 0)
        return kInvalidPointer;
    std::wstring list;
    const Configret result = listFor(interfaceClass, deviceId, flags, list);
    if (result != kSuccess)
        return result;
    if (list.size() > length) {
        buffer[0] = L'\0';
        return kBufferSmall;
    }
    CopyMemory(buffer, list.data(), list.size() * sizeof(wchar_t));
    return kSuccess;
}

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
    GUID interfaceClass;
    std::vector<Interface> interfaces;
    if (!classOfPath(interfacePath, interfaceClass) ||
        !interfacesOf(interfaceClass, nullptr, false, interfaces))
        return kNoSuchInterface;
    for (const Interface &item : interfaces) {
        if (lstrcmpiW(item.path.c_str(), interfacePath) != 0 || item.instanceId.empty())
            continue;
        const ULONG bytes = ULONG((item.instanceId.size() + 1) * sizeof(wchar_t));
        *type = kPropertyTypeString;
        if (!buffer || *size < bytes) {
            *size = bytes;
            return kBufferSmall;
        }
        CopyMemory(buffer, item.instanceId.c_str(), bytes);
        *size = bytes;
        return kSuccess;
    }
    return kNoSuchInterface;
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
