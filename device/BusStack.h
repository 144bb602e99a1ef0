#pragma once

#include "device/CompositeBus.h"
#include "device/HidBus.h"
#include "device/ReportTrace.h"

#include <QString>

#include <functional>
#include <memory>

namespace talvorn {

// Why a stack, or its simulated side, is not usable: the file and the system's reason.
struct BusProblem {
    enum class Kind { None, TraceFile, StateFile };
    Kind kind = Kind::None;
    QString file;
    // TraceFile: the system's reason. StateFile (the file a simulated module keeps its
    // memory in): what failed and why ("cannot load the simulated module's state: ...",
    // "cannot save the simulated module's state: ...").
    QString reason;
    explicit operator bool() const { return kind != Kind::None; }
};

// Modules that are no devices of this machine, put beside them by a front end that asked
// for them (the simulated module): their bus and what went wrong with them.
class SimulatedSide {
  public:
    virtual ~SimulatedSide() = default;
    virtual HidBus &bus() = 0;
    // Set when the side could not be set up.
    virtual const BusProblem &problem() const = 0;
    // What went wrong since the last call (a conversation's state not loaded or not
    // saved), said once: empty when nothing did.
    virtual BusProblem takeProblem() = 0;
};

// What both front ends talk through: the machine's devices (or a test's bus), the
// simulated side beside them when the front end hands one in, and a trace of every report
// when asked.
struct BusStackOptions {
    HidBus *system = nullptr;                 // may be null: the simulated side alone
    std::unique_ptr<SimulatedSide> simulated; // may be null: the machine's devices alone
    QString traceFile;                        // empty: no trace
    // What the trace must not show; config/ owns the password's rule.
    std::unique_ptr<TraceRedaction> redaction;
};

class BusStack {
  public:
    using Problem = BusProblem;

    explicit BusStack(BusStackOptions options);
    ~BusStack();
    BusStack(const BusStack &) = delete;
    BusStack &operator=(const BusStack &) = delete;

    // Set when the stack is not usable; bus() is then the stack without the failed part.
    const Problem &problem() const { return problem_; }
    HidBus &bus() { return tracing_ ? static_cast<HidBus &>(*tracing_) : *devices_; }
    // The simulated side, when the front end handed one in.
    SimulatedSide *simulated() const { return simulated_.get(); }

    // What went wrong with the simulated side since the last call, said once.
    Problem takeSimulatedStateProblem();

    // Called once when a line of the trace could not be written (a full disk), with the
    // trace file and the system's reason, from the thread that wrote it.
    void setTraceFailureHandler(
        std::function<void(const QString &file, const QString &reason)> handler);

  private:
    std::unique_ptr<SimulatedSide> simulated_;
    std::unique_ptr<CompositeBus> devices_;
    std::unique_ptr<TracingBus> tracing_;
    std::shared_ptr<ReportTrace> trace_;
    Problem problem_;
};

} // namespace talvorn
