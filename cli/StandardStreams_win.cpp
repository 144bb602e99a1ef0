#include "cli/StandardStreams.h"
#include "cli/WindowsCommandLine.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace talvorn::cli {
namespace {

HANDLE handleOf(std::FILE *stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// A console answers GetConsoleMode; a file, a pipe and the NUL device do not (isatty
// counts NUL as a terminal, and its answer is not 1 for a console).
bool isConsole(std::FILE *stream) {
    DWORD mode = 0;
    const HANDLE handle = handleOf(stream);
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

} // namespace

void UseBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // provision's table moves the cursor with the terminal's escape codes, which a console
    // window takes only when asked to (Windows 10 and later).
    DWORD mode = 0;
    const HANDLE err = handleOf(stderr);
    if (isConsole(stderr) && GetConsoleMode(err, &mode))
        SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void GuardClosedStandardStreams() {
    // The C run time gives a program started without a stream an invalid descriptor of its
    // own (-2), which no file the program opens takes over.
}

bool IsTerminal(std::FILE *stream) {
    return isConsole(stream);
}

QString WriteText(std::FILE *stream, const QString &text) {
    std::fflush(stream);
    if (isConsole(stream)) {
        const auto *units = reinterpret_cast<const wchar_t *>(text.utf16());
        DWORD left = DWORD(text.size());
        while (left > 0) {
            DWORD written = 0;
            if (!WriteConsoleW(handleOf(stream), units, left, &written, nullptr) || written == 0)
                return QStringLiteral("the console took no more text");
            units += written;
            left -= written;
        }
        return {};
    }
    QString lines;
    lines.reserve(text.size() + text.count(QLatin1Char('\n')));
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            lines += QLatin1Char('\r');
        lines += text[i];
    }
    return WriteBytes(stream, lines.toUtf8());
}

QStringList ProgramArguments() {
    QStringList arguments = SplitWindowsCommandLine(QString::fromWCharArray(GetCommandLineW()));
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

} // namespace talvorn::cli
