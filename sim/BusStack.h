#pragma once

#include "device/CompositeBus.h"
#include "device/HidBus.h"
#include "device/ReportTrace.h"
#include "sim/SimulatedBus.h"
#include "sim/SimulatedFaults.h"

#include <QString>

#include <memory>

namespace talvorn {

class SimulatedModuleStateFile;

// What both front ends talk through: the machine's devices (or a test's bus), a simulated
// module beside them when asked, and a trace of every report when asked.
struct BusStackOptions {
    HidBus *system = nullptr; // may be null: the simulated module alone
    bool simulate = false;
    // With simulate: how many simulated modules, each with a serial number and MAC address
    // of its own. The state file and the faults are the first one's; the others start from
    // factory values on every run and never fail.
    int simulatedModules = 1;
    // Non-empty: the simulated module's memory lives in this file (none yet, or empty:
    // factory values). Each conversation loads it under the module's lock and saves what it
    // changed before the lock goes, so several programs can share the module.
    QString simulateStateFile;
    // The simulated module's faults for this run, beside those its state file names.
    SimulatedFaults simulateFaults;
    QString traceFile; // empty: no trace
    // What the trace must not show; config/ owns the password's rule, which sim/ cannot see.
    std::unique_ptr<TraceRedaction> redaction;
};

class BusStack {
  public:
    // Why a stack could not be built: the file and the system's reason.
    struct Problem {
        enum class Kind { None, TraceFile, StateFile };
        Kind kind = Kind::None;
        QString file;
        // TraceFile: the system's reason. StateFile: what failed and why ("cannot load the
        // simulated module's state: ...", "cannot save the simulated module's state: ...").
        QString reason;
        explicit operator bool() const { return kind != Kind::None; }
    };

    explicit BusStack(BusStackOptions options);
    ~BusStack();
    BusStack(const BusStack &) = delete;
    BusStack &operator=(const BusStack &) = delete;

    // Set when the stack is not usable; bus() is then the stack without the failed part.
    const Problem &problem() const { return problem_; }
    HidBus &bus() { return tracing_ ? static_cast<HidBus &>(*tracing_) : *devices_; }
    // The simulated module, when --simulate asked for one.
    SimulatedModule *simulatedModule() const { return module_.get(); }
    // Every simulated module, the first one first; empty without --simulate.
    const std::vector<std::shared_ptr<SimulatedModule>> &simulatedModules() const {
        return modules_;
    }
    // The simulated modules' own bus (to watch them being plugged in and out); null when
    // there are none.
    HidBus *simulatedBus() { return module_ ? &simulated_ : nullptr; }

    // What went wrong with the state file since the last call (a conversation's state not
    // loaded or not saved), said once: empty when nothing did or there is no state file.
    Problem takeSimulatedStateProblem();

  private:
    QString stateFile_;
    SimulatedBus simulated_;
    std::shared_ptr<SimulatedModule> module_;
    std::vector<std::shared_ptr<SimulatedModule>> modules_;
    std::shared_ptr<SimulatedModuleStateFile> state_;
    std::unique_ptr<CompositeBus> devices_;
    std::unique_ptr<TracingBus> tracing_;
    Problem problem_;
};

} // namespace talvorn
