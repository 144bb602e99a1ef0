#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "device/HidapiBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace talvorn;

namespace {

void writeTo(std::FILE *stream, const QString &text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

std::atomic<int> stopSignal{0};

// The first Ctrl-C (or SIGTERM) lets the conversation end after its current exchange, so
// the command can say what it leaves on the module; a second one ends the program now.
extern "C" void askToStop(int signal) {
    int none = 0;
    if (!stopSignal.compare_exchange_strong(none, signal))
        _exit(128 + signal);
    std::signal(signal, askToStop);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvorn-cli"));

    HidapiBus hidapi;
    cli::CliEnvironment environment;
    environment.bus = &hidapi;
    // The real executable's folder, also when started through the link in bin/.
    environment.programFolder = QCoreApplication::applicationDirPath();
    // In the system's own form: a trailing backslash on Windows.
    environment.tempFolder = QDir::toNativeSeparators(QDir::tempPath());
    if (!environment.tempFolder.endsWith(QDir::separator()))
        environment.tempFolder += QDir::separator();
    environment.out = [](const QString &text) { writeTo(stdout, text); };
    environment.err = [](const QString &text) { writeTo(stderr, text); };
    environment.outBytes = [](const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        std::fflush(stdout);
    };
    environment.readIn = [](qint64 limit) {
        QFile in;
        QByteArray bytes;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return bytes;
        // A pipe gives its bytes in pieces: read on to its end or the limit.
        while (bytes.size() < limit) {
            const QByteArray piece = in.read(limit - bytes.size());
            if (piece.isEmpty())
                break;
            bytes += piece;
        }
        return bytes;
    };
    environment.errIsTerminal = isatty(fileno(stderr)) == 1;
    static_assert(std::atomic<int>::is_always_lock_free);
    environment.stopSignal = &stopSignal;
    std::signal(SIGINT, askToStop);
    std::signal(SIGTERM, askToStop);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    // Said once, before any command looks for a module; -q (also inside -qv) keeps it back,
    // and a usage error, help and the version have nothing to do with modules.
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(arguments);
    const cli::Options &options = parsed.options;
    const QString note = QString::fromStdString(hidapi.unavailableNote(options.simulate));
    if (!note.isEmpty() && parsed.error.isEmpty() && !options.quiet && !options.version &&
        options.command != cli::Command::Help)
        environment.err(QStringLiteral("talvorn-cli: ") + QString(note).replace('\n', ' ') +
                        QLatin1Char('\n'));
    return cli::RunCli(arguments, environment);
}
