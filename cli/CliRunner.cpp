#include "cli/CliRunner.h"

#include "cli/CliOptions.h"
#include "cli/CommandRun.h"
#include "cli/CommandTable.h"

#ifndef TALVORN_VERSION
#define TALVORN_VERSION "unknown"
#endif

namespace talvorn::cli {

namespace {

int runCommand(const QStringList &arguments, CliEnvironment &environment) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.isEmpty()) {
        environment.err(QStringLiteral("talvorn-cli: ") + parsed.error +
                        QStringLiteral("\nTry 'talvorn-cli --help'.\n"));
        return kExitUsage;
    }
    const Options &options = parsed.options;
    if (IsHelp(options.command)) {
        environment.out(HelpText(options.helpFor));
        return kExitDone;
    }
    if (options.version) {
        environment.out(QStringLiteral("talvorn-cli " TALVORN_VERSION "\n"));
        return kExitDone;
    }
    if (!options.command || !options.command->handler)
        return kExitUsage;
    const CommandInfo &command = *options.command;
    CommandRun run(environment, options, command);
    // A command with no module (pack, image list) never starts the bus.
    if (!command.needsModule)
        return command.handler(run);
    if (const int exit = run.setUpBus())
        return exit;
    const int exit = command.handler(run);
    // Each conversation saved what it left on the simulated module; one whose result was
    // not looked at (list's) may still have failed to.
    const int kept = run.simulatedStateKept();
    return exit == kExitDone ? kept : exit;
}

} // namespace

int RunCli(const QStringList &arguments, CliEnvironment &environment) {
    const int exit = runCommand(arguments, environment);
    // Standard output is a file like any other: what did not reach it is not done.
    const QString outFailure = environment.outFailure ? environment.outFailure() : QString();
    if (outFailure.isEmpty())
        return exit;
    environment.err(QStringLiteral("talvorn-cli: cannot write standard output: ") + outFailure +
                    QLatin1Char('\n'));
    return exit == kExitDone || exit == kExitDiffers ? kExitFile : exit;
}

} // namespace talvorn::cli
