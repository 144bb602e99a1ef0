#pragma once

#include "cli/CliOptions.h"
#include "cli/CliEnvironment.h"
#include "cli/ConfigFieldNames.h"
#include "modules/ModuleListing.h"

#include <vector>

namespace talvorn::cli {

// What list --json says of one module, in its order: device, revision, state, serial,
// appware (the last two null for a module that has not said them).
std::vector<JsonMember> ModuleJsonMembers(const ModuleEntry &module);

// `list --watch`: a line for each module attached, then one as each comes ("+ SERIAL PATH")
// or goes ("- SERIAL PATH"), until Ctrl-C or SIGTERM (exit 0). `simulated` is the simulated
// modules' own bus when there are some, watched beside the system's device events.
int WatchModuleList(HidBus &bus, HidBus *simulated, const Options &options,
                    CliEnvironment &environment);

} // namespace talvorn::cli
