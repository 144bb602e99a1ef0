#pragma once

#include "cli/CliOptions.h"
#include "cli/ModuleList.h"

#include <QDeadlineTimer>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace talvorn::cli {

class CommandRun;

// Finding the module a command talks to: --device, --serial or the only one attached,
// waiting for it with --wait; never a guess among several.
class ModulePicker {
  public:
    explicit ModulePicker(CommandRun &run);

    struct Pick {
        std::string path;
        int exit = kExitDone;
    };
    // The module to talk to, or the exit status with the reason said on stderr.
    Pick pickModule();

    // The modules attached; `identifyAll` asks each who it is (else only with --serial).
    // A module is asked once while it stays listed.
    std::vector<ModuleEntry> survey(bool identifyAll);
    // With --wait and time left: waits one poll interval and says so the first time.
    bool keepWaiting(const QDeadlineTimer &deadline, bool &announced);
    // Ctrl-C or SIGTERM while no module was there yet: said as such, with the signal's status.
    int stoppedWaiting();
    // After "Cannot find TALVORN": what to do next.
    void noModuleHint();
    // One line per module, then each one's problem in full, on standard error.
    void listOnError(const std::vector<ModuleEntry> &modules);

  private:
    const Options &options() const;
    QString wantedText() const;

    CommandRun &run_;
    std::map<std::string, ModuleEntry> identified_; // by path, while it stays listed
};

// The conversations with the module the options pick; null, with the reason said and
// `exit` set, when there is none to talk to.
std::unique_ptr<ModuleSession> OpenPickedModule(CommandRun &run, int &exit);

// When --wait gives up: now without it, never without SECONDS.
QDeadlineTimer WaitDeadline(const Options &options);

// One module as `list` shows it; the path and revision padded to their columns' widths.
QString ModuleLine(const ModuleEntry &module, int pathWidth = 0, int revisionWidth = 0);

} // namespace talvorn::cli
