#pragma once

#include "device/ModuleLock.h"

#include <QString>

#include <memory>

namespace talvorn {

// An exclusive lock on a simulated module's state file, taken without waiting, as a real
// module's device node is locked: it ends with the process, so a program that is killed
// leaves no module held. A missing file is made, empty (a module fresh from the factory).
struct StateFileLockAttempt {
    std::unique_ptr<ModuleLock::Hold> hold; // the lock, while it lives; null when not taken
    bool inUse = false;                     // another program holds it
    QString error;                          // neither: the system's reason
};
StateFileLockAttempt LockStateFile(const QString &fileName);

} // namespace talvorn
