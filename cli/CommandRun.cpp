/*
 * Holds one command's run: messages on the environment's streams, the stop signal's exit status,
 * the bus stack the options describe, and module sessions on it. setUpBus builds the stack from
 * the machine's bus, an optional simulated side, and a trace file with a password redaction, and
 * says any trace or state file it cannot open. bus() and sessionWith then use that stack, or the
 * bus given to useBus instead.
 */
#include "cli/CommandRun.h"

#include "config/PasswordTraceRedaction.h"
#include "registry/ConversationRegistry.h"
#include "sim/SimulatedStack.h"

namespace talvorn::cli {

CommandRun::CommandRun(CliEnvironment &environment, const Options &options,
                       const CommandInfo &command)
    : env_(environment), options_(options), command_(command), frontend_(environment.err) {
    frontend_.setVerbose(options.verbose);
}

CommandRun::~CommandRun() = default;

void CommandRun::say(const QString &text) {
    if (!options_.quiet)
        env_.out(text + QLatin1Char('\n'));
}

// Unlike say and note, this is not silenced by -q, so a failure is said even in a quiet run.
void CommandRun::error(const QString &subject, const QString &message) {
    env_.err(QStringLiteral("talvorn-cli: ") +
             (subject.isEmpty() ? QString() : subject + QStringLiteral(": ")) + OneLine(message) +
             QLatin1Char('\n'));
}

void CommandRun::note(const QString &message) {
    if (!options_.quiet)
        env_.err(QStringLiteral("talvorn-cli: ") + message + QLatin1Char('\n'));
}

bool CommandRun::stopRequested() const {
    return env_.stopSignal && env_.stopSignal->load() != 0;
}

// A stored 2 (SIGINT) gives 130; `otherwise` is added instead only when the environment carries no
// stop signal at all.
int CommandRun::stopStatus(int otherwise) const {
    return 128 + (env_.stopSignal ? env_.stopSignal->load() : otherwise);
}

int CommandRun::setUpBus() {
    BusStackOptions busOptions;
    busOptions.system = env_.bus;
    SimulatedSideOptions simulated{options_.simulate, options_.simulateStateFile,
                                   options_.simulateFaults};
    simulated.modules = options_.simulateModules;
    simulated.latency = options_.simulateLatency;
    busOptions.simulated = MakeSimulatedSide(simulated);
    busOptions.traceFile = options_.traceFile;
    busOptions.redaction = std::make_unique<PasswordTraceRedaction>();
    stack_ = std::make_unique<BusStack>(std::move(busOptions));
    // The command goes on without its trace; its own outcome stands.
    stack_->setTraceFailureHandler([this](const QString &file, const QString &reason) {
        error(file, QStringLiteral("cannot write the trace file: ") + reason);
    });
    // A trace file's problem gets a prefix, and a state file's reason is said as it stands. Both
    // give exit 4, as does a kind outside these three.
    switch (const BusStack::Problem &problem = stack_->problem(); problem.kind) {
    case BusStack::Problem::Kind::None:
        return kExitDone;
    case BusStack::Problem::Kind::TraceFile:
        error(problem.file, QStringLiteral("cannot open the trace file: ") + problem.reason);
        return kExitFile;
    case BusStack::Problem::Kind::StateFile:
        error(problem.file, problem.reason);
        return kExitFile;
    }
    return kExitFile;
}

// A shared bus wins; without one, setUpBus must already have run, since the stack is dereferenced.
HidBus &CommandRun::bus() {
    return sharedBus_ ? *sharedBus_ : stack_->bus();
}

HidBus *CommandRun::simulatedBus() {
    SimulatedSide *simulated = stack_->simulated();
    return simulated ? &simulated->bus() : nullptr;
}

// No stack means no simulated state to account for: pack, image list, or a worker on a shared bus.
int CommandRun::simulatedStateKept() {
    if (!stack_)
        return kExitDone;
    const BusStack::Problem problem = stack_->takeSimulatedStateProblem();
    if (!problem)
        return kExitDone;
    error(problem.file, problem.reason);
    return kExitFile;
}

std::unique_ptr<ModuleSession> CommandRun::sessionWith(const std::string &path) {
    // The device is set on the front end before the session exists, so the session's messages name
    // this module. The stop signal is handed to the driver so it sees a Ctrl-C.
    device_ = QString::fromStdString(path);
    frontend_.setDevice(device_);
    auto session = std::make_unique<ModuleSession>(bus(), path, frontend_, options_.timeout);
    session->driver().setStopRequest(env_.stopSignal);
    session->driver().sequencer().setCutOffLeaves(CutOffLeaves);
    return session;
}

} // namespace talvorn::cli
