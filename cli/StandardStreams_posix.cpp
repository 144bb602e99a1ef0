#include "cli/StandardStreams.h"

#include <QCoreApplication>

#include <unistd.h>

namespace talvorn::cli {

void UseBinaryStandardStreams() {}

bool IsTerminal(std::FILE *stream) {
    return isatty(fileno(stream)) == 1;
}

void WriteText(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

QStringList ProgramArguments() {
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return arguments;
}

} // namespace talvorn::cli
