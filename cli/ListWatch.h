#pragma once

#include "cli/CliOptions.h"
#include "cli/CliEnvironment.h"

namespace talvorn::cli {

// `list --watch`: a line for each module attached, then one as each comes ("+ SERIAL PATH")
// or goes ("- SERIAL PATH"), until Ctrl-C or SIGTERM (exit 0). `simulated` is the simulated
// modules' own bus when there are some, watched beside the system's device events.
int WatchModuleList(HidBus &bus, HidBus *simulated, const Options &options,
                    CliEnvironment &environment);

} // namespace talvorn::cli
