#pragma once

#include "device/BusStack.h"
#include "sim/SimulatedFaults.h"

#include <QString>

#include <chrono>
#include <memory>

namespace talvorn {

class SimulatedModule;

// What a front end asks of the simulated module: none, a fresh one, one that keeps its
// memory in a file, one with faults.
struct SimulatedSideOptions {
    bool simulate = false;
    // Non-empty: the simulated module's memory lives in this file (none yet, or empty:
    // factory values). Each conversation loads it under the module's lock and saves what it
    // changed before the lock goes, so several programs can share the module.
    QString stateFile;
    // The simulated module's faults for this run, beside those its state file names.
    SimulatedFaults faults;
    // How many simulated modules, each with a serial number and MAC address of its own. The
    // state file and the faults are the first one's; the others start from factory values
    // on every run and never fail.
    int modules = 1;
    // How long every simulated module takes to answer each report, as a module on a real
    // USB link does; zero: at once.
    std::chrono::microseconds latency{0};

    bool wanted() const { return simulate || !stateFile.isEmpty() || faults.any(); }
};

// The simulated module on a bus of its own, for the front end to hand to its bus stack;
// null when none is wanted.
std::unique_ptr<SimulatedSide> MakeSimulatedSide(const SimulatedSideOptions &options);

// The module behind a side MakeSimulatedSide made; null for any other side.
SimulatedModule *SimulatedModuleOf(SimulatedSide *side);

} // namespace talvorn
