#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"
#include "cli/ModuleList.h"
#include "cli/TerminalFrontend.h"

#include <QString>

#include <memory>
#include <string>

namespace talvorn {
class BusStack;
}

namespace talvorn::cli {

// One command being run: its options, the environment, the terminal front end, and the bus
// once a command that talks to a module has it. What every handler shares.
class CommandRun {
  public:
    CommandRun(CliEnvironment &environment, const Options &options, const CommandInfo &command);
    ~CommandRun();
    CommandRun(const CommandRun &) = delete;
    CommandRun &operator=(const CommandRun &) = delete;

    const Options &options() const { return options_; }
    CliEnvironment &environment() { return env_; }
    const CommandInfo &command() const { return command_; }
    TerminalFrontend &frontend() { return frontend_; }

    // A completion message on standard output; none with -q.
    void say(const QString &text);
    // "talvorn-cli: SUBJECT: message" on standard error, the message on one line.
    void error(const QString &subject, const QString &message);
    // "talvorn-cli: message" on standard error; none with -q.
    void note(const QString &message);
    bool stopRequested() const;
    // The exit status of a stop by a signal: 128 + its number (`otherwise` when none came).
    int stopStatus(int otherwise) const;

    // The machine's devices with what the options add (a simulated module, a trace); a
    // problem with a file is said and its exit status returned.
    int setUpBus();
    HidBus &bus();
    // A run of its own for one module of several (provision's workers): the bus the
    // command's own run set up, shared, instead of a stack of its own.
    void useBus(HidBus &bus) { sharedBus_ = &bus; }
    // The simulated modules' own bus; none without --simulate.
    HidBus *simulatedBus();
    // A conversation the simulated module's state file could not keep (not loaded or not
    // saved) is no success: the file and the reason, exit 4.
    int simulatedStateKept();

    // The conversations with the module at `path`; it is the device messages name.
    std::unique_ptr<ModuleSession> sessionWith(const std::string &path);
    const QString &device() const { return device_; }

  private:
    CliEnvironment &env_;
    const Options &options_;
    const CommandInfo &command_;
    TerminalFrontend frontend_;
    std::unique_ptr<BusStack> stack_;
    HidBus *sharedBus_ = nullptr;
    QString device_;
};

} // namespace talvorn::cli
