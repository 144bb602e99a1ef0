#pragma once

#include "cli/CliEnvironment.h"

#include <QStringList>

namespace talvorn::cli {

// Runs one command line (the arguments after the program name) and returns the exit
// status. Needs a QCoreApplication; runs the conversations in its event loop.
int RunCli(const QStringList &arguments, CliEnvironment &environment);

} // namespace talvorn::cli
