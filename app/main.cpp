#include "app/ApplicationIdentity.h"
#include "app/DesktopIntegration.h"
#include "app/HelpViewer.h"
#include "app/MainUnit.h"
#include "app/QtDialogs.h"
#include "config/PasswordTraceRedaction.h"
#include "device/HidapiBus.h"
#include "sim/BusStack.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>

using namespace talvorn;

namespace {

void showFatal(const QString &message) {
    QMessageBox::critical(nullptr, QStringLiteral("talvorn-config"), message);
}

// The window's command line. Built the same way for the window and for --help, so the two
// cannot disagree.
struct WindowCommandLine {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption simulate{QStringLiteral("simulate"),
                                QStringLiteral("List a simulated module beside any real device; "
                                               "it starts from factory values.")};
    QCommandLineOption trace{QStringLiteral("trace"),
                             QStringLiteral("Append every report written and read to <file> "
                                            "(the password written as **)."),
                             QStringLiteral("file")};

    WindowCommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("Configures the TALVORN Ethernet web-server module over USB."));
        parser.addOption(simulate);
        parser.addOption(trace);
    }
};

// --help and --version print text and end, and so does a command line in error: they are
// answered before a QApplication needs a display, so they work over ssh and in a build with
// none.
bool asksOnlyForText(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    WindowCommandLine commandLine;
    return !commandLine.parser.parse(arguments) || commandLine.parser.isSet(commandLine.help) ||
           commandLine.parser.isSet(commandLine.version) ||
           commandLine.parser.isSet(QStringLiteral("help-all"));
}

int answerWithText(int argc, char *argv[]) {
    // Into the console it was started from, or the file or pipe its output goes to. Printed
    // here, not by QCommandLineParser::process: on Windows that shows a box whenever the
    // program has no console of its own, a redirected output included.
    const bool printable = ConnectToStartingConsole();
    QCoreApplication app(argc, argv);
    SetApplicationIdentity();
    WindowCommandLine commandLine;
    QCommandLineParser &parser = commandLine.parser;
    const auto print = [](std::FILE *stream, const QString &text) {
        std::fputs(qPrintable(text), stream);
        std::fflush(stream);
    };
    if (printable && !parser.parse(QCoreApplication::arguments())) {
        print(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") +
                          parser.errorText() + QLatin1Char('\n'));
        return 1;
    }
    if (printable && parser.isSet(commandLine.version)) {
        print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                          QCoreApplication::applicationVersion() + QLatin1Char('\n'));
        return 0;
    }
    if (printable && parser.isSet(commandLine.help)) {
        print(stdout, parser.helpText());
        return 0;
    }
    // --help-all (Qt's own options too), or nowhere to print: Qt's own answer.
    parser.process(app); // prints or shows its box, and exits
    return 0;
}

int run(QApplication &app) {
    WindowCommandLine commandLine;
    QCommandLineParser &parser = commandLine.parser;
    const QCommandLineOption &simulate = commandLine.simulate;
    const QCommandLineOption &trace = commandLine.trace;
    parser.process(app);

    HidapiBus hidapi;
    BusStackOptions busOptions;
    busOptions.system = &hidapi;
    busOptions.simulate = parser.isSet(simulate);
    busOptions.traceFile = parser.value(trace);
    busOptions.redaction = std::make_unique<PasswordTraceRedaction>();
    BusStack buses(std::move(busOptions));
    if (const BusStack::Problem &problem = buses.problem()) {
        std::fprintf(stderr, "talvorn-config: cannot open trace file %s: %s\n",
                     qPrintable(problem.file), qPrintable(problem.reason));
        return 1;
    }
    HidBus *bus = &buses.bus();

    QtDialogs dialogs;
    const std::unique_ptr<HelpViewer> helpViewer = systemHelpViewer();
    Platform platform = Platform::system();
    // A folder of this run's own for the packer's image: /tmp is shared between users,
    // so a Pages.bin there could be anyone's.
    QTemporaryDir workFolder(QDir::tempPath() + QStringLiteral("/talvorn-config-XXXXXX"));
    if (workFolder.isValid())
        platform.tempFolder = QDir::toNativeSeparators(workFolder.path()) + QDir::separator();
    platform.bus = bus;
    platform.dialogs = &dialogs;
    platform.helpViewer = helpViewer.get();
    platform.busUnavailable =
        QString::fromStdString(hidapi.unavailableNote(parser.isSet(simulate)));

    TMainForm mainForm(platform);
    dialogs.setParent(&mainForm);
    mainForm.show();
    app.exec();
    // The reader thread must be gone before the window and the buses are.
    mainForm.shutdownLink();
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    if (asksOnlyForText(argc, argv))
        return answerWithText(argc, argv);
    QApplication app(argc, argv);
    SetApplicationIdentity();
    ChooseWindowFont();
    int status = 0;
    try {
        status = run(app);
    } catch (const std::exception &error) {
        showFatal(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showFatal(QString());
    }
    return status;
}
