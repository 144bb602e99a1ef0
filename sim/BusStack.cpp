#include "sim/BusStack.h"

#include "sim/SimulatedModuleState.h"

namespace talvorn {

BusStack::BusStack(BusStackOptions options) : stateFile_(options.simulateStateFile) {
    std::vector<HidBus *> buses;
    if (options.system)
        buses.push_back(options.system);
    if (options.simulate || !stateFile_.isEmpty()) {
        module_ = simulated_.addModule();
        if (stateFile_.isEmpty()) {
            module_->loadFactoryConfiguration();
        } else if (const QString reason = LoadSimulatedModuleState(stateFile_, *module_);
                   !reason.isEmpty()) {
            problem_ = {Problem::Kind::StateFile, stateFile_, reason};
        }
        buses.push_back(&simulated_);
    }
    devices_ = std::make_unique<CompositeBus>(buses);
    if (problem_ || options.traceFile.isEmpty())
        return;
    auto trace = std::make_shared<ReportTrace>(options.traceFile, std::move(options.redaction));
    if (!trace->isOpen()) {
        problem_ = {Problem::Kind::TraceFile, options.traceFile, trace->errorString()};
        return;
    }
    tracing_ = std::make_unique<TracingBus>(*devices_, trace);
}

QString BusStack::saveSimulatedState() const {
    if (stateFile_.isEmpty() || !module_ || problem_)
        return {};
    return SaveSimulatedModuleState(stateFile_, *module_);
}

} // namespace talvorn
