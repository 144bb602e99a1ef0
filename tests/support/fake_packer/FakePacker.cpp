// A stand-in for MPFS2.exe in the Windows tests, where a shell script cannot be one. The
// tests copy it into a program folder as MPFS2.exe and put its script beside it, in
// MPFS2.exe.script, one instruction a line:
//   copy FILE     copies FILE to Pages.bin in the output folder of the command line
//   record FILE   writes the whole command line, as the program received it, to FILE
//   stderr TEXT   writes TEXT and a line break to standard error
//   exit N        ends with status N (0 when the script has no exit line)
// Paths and text are UTF-8.
#include "tools/packer/PackerCommandLine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <windows.h>

namespace {

std::string utf8(const wchar_t *text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size > 0 ? size : 1), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

int main() {
    using namespace talvorn::pages;
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::ifstream script(std::filesystem::path(self).concat(L".script"));
    const std::string commandLine = utf8(GetCommandLineW());
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t blank = line.find(' ');
        const std::string word = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (word == "copy") {
            const auto operands = splitOperands(splitCommandTail(commandLine));
            std::error_code error;
            if (!operands.ok() || !std::filesystem::copy_file(
                                      pathFromUtf8(rest), imagePath(operands.value),
                                      std::filesystem::copy_options::overwrite_existing, error))
                return 99;
        } else if (word == "record") {
            std::ofstream(pathFromUtf8(rest), std::ios::binary) << commandLine;
        } else if (word == "stderr") {
            std::fprintf(stderr, "%s\n", rest.c_str());
        } else if (word == "exit") {
            return std::stoi(rest);
        }
    }
    return 0;
}
