#include "app/ApplicationIdentity.h"
#include "app/DesktopIntegration.h"
#include "app/HelpViewer.h"
#include "app/MainUnit.h"
#include "app/QtDialogs.h"
#include "config/PasswordTraceRedaction.h"
#include "device/HidapiBus.h"
#include "device/BusStack.h"
#include "modules/DeviceEvents.h"
#include "sim/SimulatedModules.h"
#include "sim/SimulatedStack.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <optional>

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
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral("List a simulated module beside any real device (--simulate N: N of them, "
                       "each with its own serial number and MAC address); they start from "
                       "factory values.")};
    // --simulate N and --simulate=N become --simulate --simulate-modules=N before parsing:
    // Qt's parser knows no option with a value that may be left out.
    QCommandLineOption simulateModules{QStringLiteral("simulate-modules"), QString(),
                                       QStringLiteral("N")};
    QCommandLineOption simulateFault{
        QStringLiteral("simulate-fault"),
        QStringLiteral("Like --simulate, with a failure to rehearse (repeatable): program-mode, "
                       "no-clock, silent-after=N (no reply after report N), keeps-different "
                       "(a written IP address reads back changed), in-use (held by another "
                       "program)."),
        QStringLiteral("fault")};
    QCommandLineOption trace{QStringLiteral("trace"),
                             QStringLiteral("Append every report written and read to <file> "
                                            "(the password written as **)."),
                             QStringLiteral("file")};

    WindowCommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("Configures the TALVORN Ethernet web-server module over USB."));
        parser.addOption(simulate);
        simulateModules.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(simulateModules);
        parser.addOption(simulateFault);
        parser.addOption(trace);
    }
};

// The options Qt's own application classes take (QGuiApplication, QApplication, X11's);
// they are Qt's to take away, so the early look at the command line passes over them.
bool isQtOption(const QString &argument, bool &takesValue) {
    static const QStringList withValue = {"platform",    "platformpluginpath", "platformtheme",
                                          "plugin",      "qmljsdebugger",      "qwindowgeometry",
                                          "qwindowicon", "qwindowtitle",       "session",
                                          "style",       "stylesheet",         "display",
                                          "geometry"};
    static const QStringList switches = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    if (!argument.startsWith(QLatin1Char('-')))
        return false;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const bool valueAttached = name.contains(QLatin1Char('='));
    name = name.section(QLatin1Char('='), 0, 0);
    takesValue = withValue.contains(name) && !valueAttached;
    return withValue.contains(name) || switches.contains(name);
}

// The window's own arguments, Qt's passed over.
QStringList windowArguments(int argc, char *argv[]) {
    QStringList arguments;
    if (argc > 0)
        arguments << QString::fromLocal8Bit(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        bool takesValue = false;
        if (isQtOption(argument, takesValue)) {
            i += takesValue ? 1 : 0;
            continue;
        }
        if (argument.startsWith(QLatin1String("--simulate="))) {
            arguments << QStringLiteral("--simulate")
                      << QStringLiteral("--simulate-modules=") + argument.mid(11);
            continue;
        }
        arguments << argument;
        // Any whole number is the count, which is checked later: "--simulate -1" is a bad
        // count, not an unknown option.
        static const QRegularExpression count(QStringLiteral("^[+-]?[0-9]+$"));
        if (argument == QLatin1String("--simulate") && i + 1 < argc &&
            count.match(QString::fromLocal8Bit(argv[i + 1])).hasMatch())
            arguments << QStringLiteral("--simulate-modules=") + QString::fromLocal8Bit(argv[++i]);
    }
    return arguments;
}

// The N of --simulate N; none when it is not a count the window takes.
std::optional<int> simulatedModuleCount(const QCommandLineParser &parser,
                                        const QCommandLineOption &option) {
    if (!parser.isSet(option))
        return 1;
    bool ok = false;
    const int count = parser.value(option).toInt(&ok);
    if (!ok || count < 1 || count > kMaxSimulatedModules)
        return std::nullopt;
    return count;
}

// Why the trace file cannot be appended to; empty when it can (or none was asked for). A
// pipe or a terminal is not opened here: a reader at a pipe would see its end.
QString traceFileProblem(const QString &fileName) {
    if (fileName.isEmpty())
        return {};
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return file.errorString();
    return {};
}

enum class EarlyAnswer { OpenWindow, Text, UsageError };

// --help, --version and a usage error are answered before a QApplication needs a display,
// so they work over ssh and on a build machine with none (QApplication aborts there).
EarlyAnswer lookAtCommandLine(const QStringList &arguments, QString &error) {
    WindowCommandLine commandLine;
    QCommandLineParser &parser = commandLine.parser;
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return EarlyAnswer::UsageError;
    }
    if (parser.isSet(commandLine.help) || parser.isSet(commandLine.version) ||
        parser.isSet(QStringLiteral("help-all")))
        return EarlyAnswer::Text;
    if (!parser.positionalArguments().isEmpty()) {
        error =
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
        return EarlyAnswer::UsageError;
    }
    if (!simulatedModuleCount(parser, commandLine.simulateModules)) {
        error = QStringLiteral("--simulate: '%1' is not a number of modules from 1 to %2.")
                    .arg(parser.value(commandLine.simulateModules))
                    .arg(kMaxSimulatedModules);
        return EarlyAnswer::UsageError;
    }
    SimulatedFaults faults;
    for (const QString &fault : parser.values(commandLine.simulateFault)) {
        if (const QString reason = ParseSimulatedFault(fault, faults); !reason.isEmpty()) {
            error = QStringLiteral("--simulate-fault: ") + reason;
            return EarlyAnswer::UsageError;
        }
    }
    if (const QString reason = traceFileProblem(parser.value(commandLine.trace));
        !reason.isEmpty()) {
        error = QStringLiteral("cannot open trace file %1: %2")
                    .arg(parser.value(commandLine.trace), reason);
        return EarlyAnswer::UsageError;
    }
    return EarlyAnswer::OpenWindow;
}

// Help names the program as it was started, a full path that on Windows is also in the
// ANSI code page; its usage line names it by its own name.
QString shortUsage(QString help) {
    const QString usage = QStringLiteral("Usage: ");
    const qsizetype options = help.indexOf(QLatin1String(" [options]"));
    const qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
    if (help.startsWith(usage) && options > 0 && (lineEnd < 0 || options < lineEnd))
        help.replace(usage.size(), options - usage.size(), QStringLiteral("talvorn-config"));
    return help;
}

// The text an early answer prints: help, the version, or a usage error. Into the console it
// was started from, or the file or pipe its output goes to; printed here, not by
// QCommandLineParser::process, which on Windows shows a box whenever the program has no
// console of its own, a redirected output included. The box stays for a start with
// nowhere to print.
int answerWithText(int argc, char *argv[], const QStringList &arguments,
                   const QString &usageError) {
    const bool printable = ConnectToStartingConsole();
    QCoreApplication app(argc, argv);
    SetApplicationIdentity();
    WindowCommandLine commandLine;
    QCommandLineParser &parser = commandLine.parser;
    const auto print = [](std::FILE *stream, const QString &text) {
        std::fputs(qPrintable(text), stream);
        std::fflush(stream);
    };
    if (!usageError.isEmpty() && (printable || parser.parse(arguments))) {
        print(stderr, QStringLiteral("talvorn-config: %1\nTry 'talvorn-config --help'.\n")
                          .arg(usageError));
        return 1;
    }
    if (printable && parser.parse(arguments)) {
        if (parser.isSet(commandLine.version)) {
            print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') +
                              QCoreApplication::applicationVersion() + QLatin1Char('\n'));
            return 0;
        }
        if (parser.isSet(commandLine.help)) {
            print(stdout, shortUsage(parser.helpText()));
            return 0;
        }
    }
    // --help-all (Qt's own options too), or nowhere to print: Qt's own answer.
    parser.process(arguments); // prints or shows its box, and exits
    return 0;
}

int run(QApplication &app, const QStringList &arguments) {
    WindowCommandLine commandLine;
    QCommandLineParser &parser = commandLine.parser;
    const QCommandLineOption &simulate = commandLine.simulate;
    const QCommandLineOption &trace = commandLine.trace;
    // The window's own arguments, with --simulate N already in the parser's form.
    parser.process(arguments);

    SimulatedFaults faults;
    for (const QString &fault : parser.values(commandLine.simulateFault)) {
        if (const QString reason = ParseSimulatedFault(fault, faults); !reason.isEmpty()) {
            std::fprintf(stderr, "talvorn-config: --simulate-fault: %s\n", qPrintable(reason));
            return 1;
        }
    }
    const bool simulated = parser.isSet(simulate) || parser.isSet(commandLine.simulateFault);

    HidapiBus hidapi;
    BusStackOptions busOptions;
    busOptions.system = &hidapi;
    SimulatedSideOptions simulatedOptions{simulated, {}, faults};
    simulatedOptions.modules =
        simulatedModuleCount(parser, commandLine.simulateModules).value_or(1);
    busOptions.simulated = MakeSimulatedSide(simulatedOptions);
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
    platform.busUnavailable = QString::fromStdString(hidapi.unavailableNote(simulated));
    platform.deviceEvents = [&buses] {
        std::vector<std::unique_ptr<DeviceEvents>> sources;
        sources.push_back(SystemDeviceEvents());
        if (SimulatedSide *simulatedSide = buses.simulated())
            sources.push_back(
                std::make_unique<ListingDeviceEvents>(simulatedSide->bus(), kSimulatedLookInterval));
        return sources;
    };

    TMainForm mainForm(platform);
    dialogs.setParent(&mainForm);
    // Said once, on standard error and in the log; the conversation goes on without it.
    buses.setTraceFailureHandler([&mainForm](const QString &file, const QString &reason) {
        std::fprintf(stderr, "talvorn-config: cannot write trace file %s: %s\n",
                     qPrintable(file), qPrintable(reason));
        QMetaObject::invokeMethod(
            &mainForm,
            [&mainForm, file, reason] {
                mainForm.appendLogLine(QStringLiteral("Trace Not Written (%1):").arg(reason));
                mainForm.appendLogLine(file);
            },
            Qt::QueuedConnection);
    });
    mainForm.show();
    app.exec();
    // The reader thread must be gone before the window and the buses are.
    mainForm.shutdownLink();
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    const QStringList arguments = windowArguments(argc, argv);
    QString usageError;
    switch (lookAtCommandLine(arguments, usageError)) {
    case EarlyAnswer::Text:
    case EarlyAnswer::UsageError:
        return answerWithText(argc, argv, arguments, usageError);
    case EarlyAnswer::OpenWindow:
        break;
    }
    QApplication app(argc, argv);
    SetApplicationIdentity();
    ChooseWindowFont();
    int status = 0;
    try {
        status = run(app, arguments);
    } catch (const std::exception &error) {
        showFatal(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showFatal(QString());
    }
    return status;
}
