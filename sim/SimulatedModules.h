#pragma once

#include "sim/SimulatedBus.h"

#include <memory>
#include <string>

namespace talvorn {

// The largest N of --simulate N: a bench's worth of modules.
inline constexpr int kMaxSimulatedModules = 16;
// The longest reply latency a simulated module takes: far past a real one's.
inline constexpr int kMaxSimulatedLatencyMs = 1000;

// Where the simulated module number `index` is listed: "sim:talvorn-0" (the first, the one
// --simulate alone gives), "sim:talvorn-1", ...
std::string SimulatedModulePath(int index);

// Adds simulated module number `index` (1 or more) to `bus`, from factory values, with the
// first one's serial number and MAC address counted on by `index`, so every module of a
// run is told apart by both.
std::shared_ptr<SimulatedModule> AddFurtherSimulatedModule(SimulatedBus &bus, int index);

} // namespace talvorn
