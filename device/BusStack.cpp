/*
 * Builds the bus the front ends use: one composite of the system bus and the simulated side's bus,
 * wrapped in a tracing bus when a trace file is named and opens. A simulated side's setup problem,
 * or a trace that fails to open, is kept in problem_. bus() then serves the composite without
 * tracing.
 */
#include "device/BusStack.h"

namespace talvorn {

BusStack::BusStack(BusStackOptions options) : simulated_(std::move(options.simulated)) {
    std::vector<HidBus *> buses;
    if (options.system)
        buses.push_back(options.system);
    if (simulated_) {
        problem_ = simulated_->problem();
        buses.push_back(&simulated_->bus());
    }
    devices_ = std::make_unique<CompositeBus>(buses);
    // When the simulated side already failed, the trace file is not opened at all.
    if (problem_ || options.traceFile.isEmpty())
        return;
    auto trace = std::make_shared<ReportTrace>(options.traceFile, std::move(options.redaction));
    if (!trace->isOpen()) {
        problem_ = {Problem::Kind::TraceFile, options.traceFile, trace->errorString()};
        return;
    }
    trace_ = trace;
    tracing_ = std::make_unique<TracingBus>(*devices_, trace);
}

void BusStack::setTraceFailureHandler(
    std::function<void(const QString &, const QString &)> handler) {
    if (!trace_)
        return;
    // The file name is captured now, so the handler receives it with each failure without reaching
    // back into the stack.
    trace_->setFailureHandler([file = trace_->fileName(), handler = std::move(handler)](
                                  const QString &reason) { handler(file, reason); });
}

BusStack::~BusStack() = default;

BusStack::Problem BusStack::takeSimulatedStateProblem() {
    return simulated_ ? simulated_->takeProblem() : Problem{};
}

} // namespace talvorn
