// Windows has no advisory lock on a device, and hidapi opens the module shared, so the
// lock is a file of the module's own in the temporary folder, opened with no sharing:
// a second open fails with a sharing violation until the holder closes it (or ends, as
// the system closes its handles then). The lock file's name comes from the device path,
// lower-cased since Windows paths are; it is left behind empty for the next holder.
#include "device/ModuleLock.h"

#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <string>
#include <windows.h>

namespace talvorn {
namespace {

std::wstring wide(const std::string &utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), size);
    return out;
}

// A drive path (C:\...) or a path below \\ (a device interface, \\?\hid#..., or a share).
bool namesANode(const std::wstring &path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    return drive || path.starts_with(L"\\\\");
}

std::wstring lockFileFor(std::wstring path) {
    for (wchar_t &c : path)
        c = wchar_t(std::towlower(c == L'/' ? L'\\' : c));
    // FNV-1a over the UTF-16 units: a short name, the same for every program.
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : path) {
        hash ^= std::uint64_t(c);
        hash *= 1099511628211ull;
    }
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH)
        return {};
    wchar_t name[40] = {};
    std::swprintf(name, 40, L"talvorn-module-%016llx.lock", static_cast<unsigned long long>(hash));
    return std::wstring(folder) + name;
}

} // namespace

ModuleLock::Attempt ModuleLock::acquire(const std::string &devicePath) {
    const std::wstring path = wide(devicePath);
    if (!namesANode(path))
        return {};
    // Only what can be opened is locked: the link's own open reports any other problem.
    HANDLE node = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (node == INVALID_HANDLE_VALUE)
        return {};
    CloseHandle(node);

    const std::wstring lockFile = lockFileFor(path);
    if (lockFile.empty())
        return {};
    HANDLE handle = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {ModuleLock(), GetLastError() == ERROR_SHARING_VIOLATION};
    return {ModuleLock(reinterpret_cast<long long>(handle), devicePath), false};
}

void ModuleLock::releaseNode() {
    if (handle_ == kNone)
        return;
    // Closing the handle frees the file for the next holder.
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNone;
}

} // namespace talvorn
