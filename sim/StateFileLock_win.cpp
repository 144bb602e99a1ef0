// Windows locks a module by a file of its own, named for the module's path and opened
// with no sharing (see ModuleLock): the state file is locked the same way, so a save,
// which replaces the file, never moves the lock.
#include "sim/StateFileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace talvorn {
namespace {

class ModuleLockHold final : public ModuleLock::Hold {
  public:
    explicit ModuleLockHold(ModuleLock lock) : lock_(std::move(lock)) {}

  private:
    ModuleLock lock_;
};

} // namespace

StateFileLockAttempt LockStateFile(const QString &fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return {nullptr, false, file.errorString()};
    }
    ModuleLock::Attempt attempt =
        ModuleLock::acquire(QDir::toNativeSeparators(info.absoluteFilePath()).toStdString());
    if (attempt.inUse)
        return {nullptr, true, {}};
    if (!attempt.lock.held())
        return {nullptr, false, QStringLiteral("cannot lock the file")};
    return {std::make_unique<ModuleLockHold>(std::move(attempt.lock)), false, {}};
}

} // namespace talvorn
