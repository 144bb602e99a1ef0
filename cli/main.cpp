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

// The first Ctrl-C (or SIGTERM) ends the conversation at its current exchange (a report
// still waiting for its reply is given up), so the command can say what it leaves on the
// module; a second one ends the program now, saying only what it cannot know.
extern "C" void askToStop(int signal) {
    int none = 0;
    if (!stopSignal.compare_exchange_strong(none, signal)) {
        static const char said[] = "talvorn-cli: stopped at once; the module may hold part of "
                                   "what was sent: run the command again\n";
        // Only write() may be called here; nothing more can be done if it fails.
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, said, sizeof said - 1);
        _exit(128 + signal);
    }
    std::signal(signal, askToStop);
}

} // namespace

int main(int argc, char *argv[]) {
    // Before anything opens a file that could take a closed stream's place.
    cli::GuardClosedStandardStreams();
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
    // The first reason standard output could not be written; the run ends with it.
    static QString outFailure;
    const auto keepFailure = [](const QString &reason) {
        if (outFailure.isEmpty())
            outFailure = reason;
    };
    environment.out = [keepFailure](const QString &text) {
        keepFailure(cli::WriteText(stdout, text));
    };
    environment.outBytes = [keepFailure](const QByteArray &bytes) {
        keepFailure(cli::WriteBytes(stdout, bytes));
    };
    environment.outFailure = [] { return outFailure; };
    // Standard error has nowhere to say that it failed.
    environment.err = [](const QString &text) { cli::WriteText(stderr, text); };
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
    environment.outIsTerminal = cli::IsTerminal(stdout);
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
