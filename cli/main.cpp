#include "cli/CliOptions.h"
#include "cli/CliRunner.h"
#include "cli/StandardStreams.h"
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
    cli::UseBinaryStandardStreams();

    HidapiBus hidapi;
    cli::CliEnvironment environment;
    environment.bus = &hidapi;
    // The real executable's folder, also when started through the link in bin/.
    environment.programFolder = QCoreApplication::applicationDirPath();
    // In the system's own form: a trailing backslash on Windows.
    environment.tempFolder = QDir::toNativeSeparators(QDir::tempPath());
    if (!environment.tempFolder.endsWith(QDir::separator()))
        environment.tempFolder += QDir::separator();
    environment.out = [](const QString &text) { cli::WriteText(stdout, text); };
    environment.err = [](const QString &text) { cli::WriteText(stderr, text); };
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
    environment.errIsTerminal = cli::IsTerminal(stderr);
    static_assert(std::atomic<int>::is_always_lock_free);
    environment.stopSignal = &stopSignal;
    std::signal(SIGINT, askToStop);
    std::signal(SIGTERM, askToStop);

    const QStringList arguments = cli::ProgramArguments();
    // Said once, when a command first looks for a module; one that needs none (help, the
    // version, pack, image list, a usage error) never starts the HID library. -q, also
    // inside -qv, keeps it back.
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(arguments);
    hidapi.setUnavailableHandler([&] {
        const cli::Options &options = parsed.options;
        const QString note = QString::fromStdString(hidapi.unavailableNote(options.simulate));
        if (!note.isEmpty() && !options.quiet)
            environment.err(QStringLiteral("talvorn-cli: ") + QString(note).replace('\n', ' ') +
                            QLatin1Char('\n'));
    });
    return cli::RunCli(arguments, environment);
}
