// Windows: folders are listed with the system's own calls on the \\?\ form of their path.
// The C run time's directory listing, which std::filesystem uses here, cannot take a path
// past 260 characters: with the prefix it listed the current folder's names instead, so
// the packer packed other pages than the folder's, under the folder's path.
#include "pagesimage/PagesFolder.h"

#include <windows.h>

#include <string>

namespace talvorn::pages {

namespace fs = std::filesystem;

fs::path systemFolderPath(const fs::path &folder) {
    std::wstring text = folder.wstring();
    for (wchar_t &c : text)
        if (c == L'/')
            c = L'\\';
    if (text.empty() || text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\"))
        return text;
    const DWORD size = GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return text;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(text.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size)
        return text;
    full.resize(length);
    // \\server\share\... becomes \\?\UNC\server\share\...
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

fs::file_status entryStatus(const fs::path &path, bool follow, std::error_code &error) {
    error.clear();
    const auto missing = [](DWORD code) {
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
               code == ERROR_INVALID_NAME;
    };
    WIN32_FILE_ATTRIBUTE_DATA own{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &own)) {
        const DWORD code = GetLastError();
        if (!missing(code))
            error = std::error_code(int(code), std::system_category());
        return fs::file_status(fs::file_type::not_found);
    }
    DWORD attributes = own.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!follow)
            return fs::file_status(fs::file_type::symlink);
        // The target, through a handle on it.
        const HANDLE target =
            CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        BY_HANDLE_FILE_INFORMATION information{};
        const bool known =
            target != INVALID_HANDLE_VALUE && GetFileInformationByHandle(target, &information);
        const DWORD code = known ? 0 : GetLastError();
        if (target != INVALID_HANDLE_VALUE)
            CloseHandle(target);
        if (!known) {
            if (!missing(code))
                error = std::error_code(int(code), std::system_category());
            return fs::file_status(fs::file_type::not_found);
        }
        attributes = information.dwFileAttributes;
    }
    return fs::file_status((attributes & FILE_ATTRIBUTE_DIRECTORY) ? fs::file_type::directory
                                                                   : fs::file_type::regular);
}

std::vector<fs::path> listFolder(const fs::path &folder, std::error_code &error) {
    error.clear();
    std::vector<fs::path> entries;
    std::wstring pattern = folder.wstring();
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A drive's root with nothing in it has not even "." and "..".
        if (code != ERROR_FILE_NOT_FOUND)
            error = std::error_code(int(code), std::system_category());
        return entries;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back(folder / name);
    } while (FindNextFileW(search, &found));
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES)
        error = std::error_code(int(code), std::system_category());
    FindClose(search);
    return entries;
}

} // namespace talvorn::pages
