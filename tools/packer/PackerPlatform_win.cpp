// Windows: the command line is read whole and split by the packer's own rules, and files are
// opened by their wide names.
#include "tools/packer/PackerPlatform.h"

#include "tools/packer/PackerCommandLine.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace talvorn::pages {

std::vector<std::string> programArguments(int, char **) {
    const wchar_t *line = GetCommandLineW();
    const int wideLength = static_cast<int>(wcslen(line));
    if (wideLength == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, wideLength, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, line, wideLength, text.data(), size, nullptr, nullptr);
    return splitCommandTail(text);
}

std::FILE *createNewFile(const std::filesystem::path &path) {
    // _O_EXCL: the old C run time's fopen knows no "x" mode.
    const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE *file = _fdopen(fd, "wb");
    if (!file)
        _close(fd);
    return file;
}

} // namespace talvorn::pages
