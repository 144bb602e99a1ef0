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
