#pragma once

#include "device/ModuleLock.h"
#include "sim/SimulatedFaults.h"
#include "sim/SimulatedModule.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

namespace talvorn {

// A simulated module that remembers between runs (talvorn-cli --simulate-state FILE): its
// memory in a small JSON file, bytes as hexadecimal text.
//
//   {
//     "format": "talvorn-simulated-module",
//     "version": 1,
//     "configuration": "<496 hex digits: block 0 part 0, block 0 part 1, block 1 part 0,
//                        block 1 part 1, 62 bytes each, as the module received them>",
//     "clock-offset-ms": <the module's clock minus the computer's, in milliseconds>,
//     "image": "<hex digits of the last image received>",
//     "image-complete": <true when its end-image report came>,
//     "faults": {"program-mode": false, "no-clock": false, "silent-after": 0,
//                "keeps-different": false, "in-use": false}
//   }
//
// The file is written whole or not at all, and read with every length checked. "faults" is
// the user's to set (see SimulatedFaults; absent: none) and is written back as it was read.
// An empty file is a module fresh from the factory, so `mktemp` makes a new one.

// The largest image the file keeps: far more than any module takes.
inline constexpr qsizetype kMaxRememberedImage = 1024 * 1024;
// The largest state file read: the image as hex and a little more.
inline constexpr qint64 kMaxStateFileSize = 2 * kMaxRememberedImage + 4096;

QByteArray EncodeSimulatedModuleState(const SimulatedModule::Memory &memory,
                                      const SimulatedFaults &faults = {});

struct SimulatedModuleStateRead {
    SimulatedModule::Memory memory;
    SimulatedFaults faults;
    QString error; // empty on success

    bool ok() const { return error.isEmpty(); }
};
SimulatedModuleStateRead DecodeSimulatedModuleState(const QByteArray &text);

// Loads the file into the module. A file that does not exist yet, or is empty, is a module
// fresh from the factory: the module's factory configuration is loaded and `fresh` is set.
// On any other problem the module is left as it was and the reason is returned. The file's
// faults go to `faults`; they are not put into the module.
QString LoadSimulatedModuleState(const QString &fileName, SimulatedModule &module,
                                 bool *fresh = nullptr, SimulatedFaults *faults = nullptr);

// Saves the module's memory and the faults to the file, replacing it whole. The reason when
// it cannot.
QString SaveSimulatedModuleState(const QString &fileName, const SimulatedModule &module,
                                 const SimulatedFaults &faults = {});

// Why a state could not be saved as `fileName` (a missing or unwritable folder, a file
// that may not be replaced), found without changing anything; empty when it can.
QString CheckSimulatedStateCanBeSaved(const QString &fileName);

// A simulated module's state file that more than one program may use at once. It takes
// part in each conversation's lock as a real module's node does: the lock is taken on the
// file, the file's state is loaded under it, and what the conversation changed is saved
// before it is let go, so no program's write is lost to another's.
class SimulatedModuleStateFile : public std::enable_shared_from_this<SimulatedModuleStateFile> {
  public:
    SimulatedModuleStateFile(QString fileName, std::shared_ptr<SimulatedModule> module);

    // The run's start, before anything is sent: loads the file into the module and checks
    // that a state can be saved there. The reason ("cannot load ...: ", "cannot save ...: ")
    // when either fails.
    QString open();
    // The faults the file names, as last read.
    SimulatedFaults faults() const;

    // One conversation's lock on the module at `path`: in use while another program holds
    // the file.
    ModuleLock::Attempt lock(const std::string &path);
    // What failed under a lock since the last call, said once: "cannot load the simulated
    // module's state: <reason>" or "cannot save the simulated module's state: <reason>".
    QString takeProblem();

  private:
    class Hold;
    void loadLocked();
    void saveLocked();

    const QString fileName_;
    const std::shared_ptr<SimulatedModule> module_;
    mutable std::mutex mutex_;
    SimulatedModule::Memory loaded_; // as the file held it, to see what a conversation changed
    SimulatedFaults faults_;
    bool fresh_ = false;      // the file holds no state yet
    bool loadFailed_ = false; // the file under the lock could not be read: it is not replaced
    QString problem_;
};

} // namespace talvorn
