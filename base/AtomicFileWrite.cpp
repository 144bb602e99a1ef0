#include "base/AtomicFileWrite.h"

#include "base/AtomicFileWriteStages.h"
#include "base/RegularFile.h"

#include <QMutex>

#include <cstring>

namespace talvorn {
namespace {

QMutex hookMutex;
FileWriteFaultHook &hookSlot() {
    static FileWriteFaultHook hook;
    return hook;
}

// Before the rename the old file is untouched, and the message says so; after it the new
// file is in place, only its folder's entry may not have reached the disk.
QString failureText(const detail::StageFailure &failure) {
    QString stage;
    switch (failure.stage) {
    case FileWriteStage::Create:
        stage = QStringLiteral("The file could not be created");
        break;
    case FileWriteStage::Write:
        stage = QStringLiteral("The file could not be written");
        break;
    case FileWriteStage::Sync:
        stage = QStringLiteral("The file could not be written to the disk");
        break;
    case FileWriteStage::Close:
        stage = QStringLiteral("The file could not be closed");
        break;
    case FileWriteStage::Rename:
        stage = QStringLiteral("The file could not be written in place");
        break;
    case FileWriteStage::SyncFolder:
        return QStringLiteral("The file was written, but its folder could not be written to "
                              "the disk: ") +
               failure.reason;
    }
    return stage + QStringLiteral(": ") + failure.reason +
           QStringLiteral(". Any earlier file of that name is unchanged.");
}

const QString kNotPlain = QStringLiteral(
    "Only a plain file can be replaced; this name is a folder, a device, a pipe or a socket.");

} // namespace

namespace detail {

int InjectedFault(FileWriteStage stage) {
    const QMutexLocker lock(&hookMutex);
    return hookSlot() ? hookSlot()(stage) : 0;
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace detail

void SetFileWriteFaultHookForTesting(FileWriteFaultHook hook) {
    const QMutexLocker lock(&hookMutex);
    hookSlot() = std::move(hook);
}

FileWriteResult WriteFileAtomically(const QString &path, QByteArrayView data) {
    // The rename would put a plain file in place of a device node or a pipe, destroying it.
    if (!MayReplaceWithRegularFile(path))
        return {false, kNotPlain};
    if (const auto failure = detail::ReplaceAtomically(path, data))
        return {false, failureText(*failure)};
    return {true, {}};
}

FileWriteResult CheckFileCanBeReplaced(const QString &path) {
    if (!MayReplaceWithRegularFile(path))
        return {false, kNotPlain};
    if (const auto failure = detail::ReplaceAtomically(path, {}, false))
        return {false, failureText(*failure)};
    return {true, {}};
}

} // namespace talvorn
