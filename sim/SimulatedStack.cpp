/*
 * Builds the simulated side a front end hands to its bus stack: a SimulatedBus of its own holding
 * a first module, from factory values or a state file, and further modules for --simulate N.
 * Merged faults go to the first module only, while latency and the transcript setting go to every
 * module. problem() keeps the failure found when the file was opened; takeProblem() passes on
 * those raised later under a conversation's lock.
 */
#include "sim/SimulatedStack.h"

#include "sim/SimulatedBus.h"
#include "sim/SimulatedModuleState.h"
#include "sim/SimulatedModules.h"

#include <vector>

namespace talvorn {
namespace {

class SimulatedModuleSide final : public SimulatedSide {
  public:
    explicit SimulatedModuleSide(const SimulatedSideOptions &options)
        : stateFile_(options.stateFile), module_(bus_.addModule()) {
        SimulatedFaults faults = options.faults;
        if (stateFile_.isEmpty()) {
            module_->loadFactoryConfiguration();
        } else {
            state_ = std::make_shared<SimulatedModuleStateFile>(stateFile_, module_);
            // A failed open is kept in problem_ and is not fatal: the side is still built and the
            // run goes on.
            if (const QString reason = state_->open(); !reason.isEmpty())
                problem_ = {BusProblem::Kind::StateFile, stateFile_, reason};
            faults = faults | state_->faults();
            const std::string path = SimulatedBus::kModulePath;
            // The lambda holds its own shared_ptr to the state file, so every lock the bus takes
            // on this path goes through the file for as long as the bus keeps the lambda.
            bus_.setLock(path, [state = state_, path] { return state->lock(path); });
        }
        ApplySimulatedFaults(faults, *module_);
        const auto onTheLink = [&options](SimulatedModule &module) {
            module.setLatency(options.latency);
            // Nobody reads a program's module transcript (--trace is the user's record):
            // kept, it would grow by every report for as long as the program runs.
            module.setRecordTranscript(false);
        };
        onTheLink(*module_);
        // Starts at 1 because index 0 is module_: modules = 1 adds none, and modules = 3 adds
        // indexes 1 and 2.
        for (int i = 1; i < options.modules; ++i) {
            further_.push_back(AddFurtherSimulatedModule(bus_, i));
            onTheLink(*further_.back());
        }
    }

    HidBus &bus() override { return bus_; }
    const BusProblem &problem() const override { return problem_; }
    BusProblem takeProblem() override {
        if (!state_)
            return {};
        const QString reason = state_->takeProblem();
        if (reason.isEmpty())
            return {};
        return {BusProblem::Kind::StateFile, stateFile_, reason};
    }
    SimulatedModule *module() const { return module_.get(); }

  private:
    QString stateFile_;
    SimulatedBus bus_;
    std::shared_ptr<SimulatedModule> module_;
    std::shared_ptr<SimulatedModuleStateFile> state_;
    std::vector<std::shared_ptr<SimulatedModule>> further_; // --simulate N: the second on
    BusProblem problem_;
};

} // namespace

std::unique_ptr<SimulatedSide> MakeSimulatedSide(const SimulatedSideOptions &options) {
    if (!options.wanted())
        return nullptr;
    return std::make_unique<SimulatedModuleSide>(options);
}

SimulatedModule *SimulatedModuleOf(SimulatedSide *side) {
    const auto *own = dynamic_cast<SimulatedModuleSide *>(side);
    return own ? own->module() : nullptr;
}

} // namespace talvorn
