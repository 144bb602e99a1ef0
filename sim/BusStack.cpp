/*
 * Assembles the bus both front ends use: the system bus when given, a simulated module when
 * simulation, a state file or any fault asks for one, all joined in a CompositeBus, with a
 * TracingBus over it when a trace file is named. A state file or trace file that cannot be opened
 * is recorded in problem_ rather than thrown; a state-file problem also skips the trace.
 * State-file failures during later conversations come out through takeSimulatedStateProblem.
 */
#include "sim/BusStack.h"

#include "sim/SimulatedModuleState.h"
#include "sim/SimulatedModules.h"

namespace talvorn {

BusStack::BusStack(BusStackOptions options) : stateFile_(options.simulateStateFile) {
    std::vector<HidBus *> buses;
    if (options.system)
        buses.push_back(options.system);
    // Naming a state file or any fault brings in the simulated module even without simulate.
    if (options.simulate || !stateFile_.isEmpty() || options.simulateFaults.any()) {
        module_ = simulated_.addModule();
        SimulatedFaults faults = options.simulateFaults;
        if (stateFile_.isEmpty()) {
            module_->loadFactoryConfiguration();
        } else {
            state_ = std::make_shared<SimulatedModuleStateFile>(stateFile_, module_);
            if (const QString reason = state_->open(); !reason.isEmpty())
                problem_ = {Problem::Kind::StateFile, stateFile_, reason};
            // Faults named by the state file are merged with those given for this run.
            faults = faults | state_->faults();
            const std::string path = SimulatedBus::kModulePath;
            // The lambda holds a shared_ptr to the state file, keeping it alive for as long as the
            // bus keeps this lock function.
            simulated_.setLock(path, [state = state_, path] { return state->lock(path); });
        }
        ApplySimulatedFaults(faults, *module_);
        modules_.push_back(module_);
        // Counting starts at 1 because module_ is already the first module.
        for (int i = 1; i < options.simulatedModules; ++i)
            modules_.push_back(AddFurtherSimulatedModule(simulated_, i));
        buses.push_back(&simulated_);
    }
    devices_ = std::make_unique<CompositeBus>(buses);
    // A state-file problem leaves the stack untraced.
    if (problem_ || options.traceFile.isEmpty())
        return;
    auto trace = std::make_shared<ReportTrace>(options.traceFile, std::move(options.redaction));
    if (!trace->isOpen()) {
        problem_ = {Problem::Kind::TraceFile, options.traceFile, trace->errorString()};
        return;
    }
    tracing_ = std::make_unique<TracingBus>(*devices_, trace);
}

BusStack::~BusStack() = default;

BusStack::Problem BusStack::takeSimulatedStateProblem() {
    if (!state_)
        return {};
    const QString reason = state_->takeProblem();
    if (reason.isEmpty())
        return {};
    return {Problem::Kind::StateFile, stateFile_, reason};
}

} // namespace talvorn
