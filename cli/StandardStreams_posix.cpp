/*
 * POSIX versions of the standard-stream helpers: binary mode needs nothing here, closed
 * descriptors 0 to 2 get /dev/null, isatty finds a terminal, and text goes out through
 * toLocal8Bit.
 */
#include "cli/StandardStreams.h"

#include <QCoreApplication>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace talvorn::cli {

void UseBinaryStandardStreams() {}

void GuardClosedStandardStreams() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Read-only: a read gives the end at once, a write fails with EBADF.
        const int guard = ::open("/dev/null", O_RDONLY);
        // open takes the lowest free descriptor, so it may already be fd, in which case it is kept
        // as it is.
        if (guard >= 0 && guard != fd) {
            ::dup2(guard, fd);
            ::close(guard);
        }
    }
}

bool IsTerminal(std::FILE *stream) {
    return isatty(fileno(stream)) == 1;
}

QString WriteText(std::FILE *stream, const QString &text) {
    return WriteBytes(stream, text.toLocal8Bit());
}

QStringList ProgramArguments() {
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return arguments;
}

} // namespace talvorn::cli
