// The Windows starter: CreateProcessW with the program's path given apart, so a folder name
// with blanks cannot be read as another program, and the command line made of the
// arguments joined by single blanks exactly as they are (the packer's operand string
// carries its own quotes). Only the program's own name is quoted, when it holds a blank:
// unquoted, a program folder such as C:\Users\Jo Smith\... would reach the packer as two
// words, the second taken for its first operand. A start failure is turned into the errno
// value the C run time would give, which the image build turns into its own texts. The
// child's standard error goes to a pipe, so the build can tell the user why it failed.
#include "webimage/ProcessStarter.h"

#include <QDir>

#include <cerrno>
#include <windows.h>

namespace talvorn {
namespace {

// The longest command line CreateProcessW takes, its terminating zero included.
constexpr qsizetype kCommandLineLimit = 32767;

// As the C run time maps the system's errors for _spawnv.
int errnoFor(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return ENOENT;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_INVALID_EXE_SIGNATURE:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        return ENOEXEC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EINVAL;
    }
}

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return handle_; }
    HANDLE *out() { return &handle_; }
    void reset() {
        if (handle_ && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

// Reads what the pipe holds without waiting; keeps the first bytes and drops the rest, so
// the child never blocks on a full pipe. False once the pipe has no writer left.
bool drain(HANDLE pipe, QByteArray &kept) {
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buffer[4096];
        DWORD count = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &count, nullptr))
            return false;
        const qsizetype room = ProcessOutcome::kErrorOutputLimit - kept.size();
        if (room > 0)
            kept.append(buffer, std::min<qsizetype>(room, qsizetype(count)));
    }
}

class WindowsProcessStarter final : public ProcessStarter {
  public:
    ProcessOutcome startAndWait(const QString &program, const QStringList &arguments) override {
        ProcessOutcome outcome;
        std::wstring path = QDir::toNativeSeparators(program).toStdWString();
        QStringList words = arguments;
        if (!words.isEmpty() && !words.first().startsWith(QLatin1Char('"')) &&
            (words.first().contains(QLatin1Char(' ')) || words.first().contains(QLatin1Char('\t'))))
            words.first() = QLatin1Char('"') + words.first() + QLatin1Char('"');
        std::wstring commandLine = words.join(QLatin1Char(' ')).toStdWString();
        if (qsizetype(commandLine.size()) >= kCommandLineLimit) {
            outcome.startError = E2BIG;
            return outcome;
        }

        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        Handle readEnd;
        Handle writeEnd;
        if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherited, 0) ||
            !SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
            outcome.startError = errnoFor(GetLastError());
            return outcome;
        }
        Handle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                               0, nullptr));

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nul.get();
        startup.hStdOutput = nul.get();
        startup.hStdError = writeEnd.get();
        PROCESS_INFORMATION child{};
        // No console window flashes up for a console program started from the window.
        if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                            CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child)) {
            outcome.startError = errnoFor(GetLastError());
            return outcome;
        }
        Handle process(child.hProcess);
        Handle thread(child.hThread);
        writeEnd.reset();
        nul.reset();

        // Read while the child runs; stop at its end even when a program it started keeps
        // the pipe open.
        bool open = true;
        for (;;) {
            const DWORD waited = WaitForSingleObject(process.get(), open ? 50 : INFINITE);
            if (open)
                open = drain(readEnd.get(), outcome.errorOutput);
            if (waited != WAIT_TIMEOUT)
                break;
        }
        if (open)
            drain(readEnd.get(), outcome.errorOutput);
        DWORD status = 0;
        GetExitCodeProcess(process.get(), &status);
        outcome.exitStatus = int(status);
        return outcome;
    }
};

} // namespace

ProcessStarter &systemProcessStarter() {
    static WindowsProcessStarter starter;
    return starter;
}

} // namespace talvorn
