#pragma once

#include "device/CompositeBus.h"
#include "device/HidBus.h"
#include "device/ReportTrace.h"
#include "sim/SimulatedBus.h"

#include <QString>

#include <memory>

namespace talvorn {

// What both front ends talk through: the machine's devices (or a test's bus), a simulated
// module beside them when asked, and a trace of every report when asked.
struct BusStackOptions {
    HidBus *system = nullptr; // may be null: the simulated module alone
    bool simulate = false;
    // Non-empty: the simulated module's memory is loaded from this file (none yet: factory
    // values) and saved back by saveSimulatedState().
    QString simulateStateFile;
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
        QString reason;
        explicit operator bool() const { return kind != Kind::None; }
    };

    explicit BusStack(BusStackOptions options);
    BusStack(const BusStack &) = delete;
    BusStack &operator=(const BusStack &) = delete;

    // Set when the stack is not usable; bus() is then the stack without the failed part.
    const Problem &problem() const { return problem_; }
    HidBus &bus() { return tracing_ ? static_cast<HidBus &>(*tracing_) : *devices_; }
    // The simulated module, when --simulate asked for one.
    SimulatedModule *simulatedModule() const { return module_.get(); }

    // Writes the simulated module's memory to its state file (whole or not at all). Empty
    // when done or when there is no state file; else the system's reason.
    QString saveSimulatedState() const;

  private:
    QString stateFile_;
    SimulatedBus simulated_;
    std::shared_ptr<SimulatedModule> module_;
    std::unique_ptr<CompositeBus> devices_;
    std::unique_ptr<TracingBus> tracing_;
    Problem problem_;
};

} // namespace talvorn
