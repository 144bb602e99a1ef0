#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace talvorn {

struct FileWriteResult {
    bool ok = false;
    QString reason; // why it failed, in the platform's words; empty when ok
};

// Replaces the file with `data` through a temporary file in the same folder and a rename,
// so a write that fails or is interrupted leaves the file that was there untouched. Every
// stage is checked: creating the temporary file, each write, the sync to the disk, the
// close and the rename; on any failure the temporary file is removed and the reason names
// the stage and the system's own words ("No space left on device"). Only a plain file (or
// a link to one, which stays a link) or nothing is replaced: a folder, device, pipe or
// socket at the path, or a link to one, fails the write. An existing file keeps its
// permissions.
FileWriteResult WriteFileAtomically(const QString &path, QByteArrayView data);

// Whether a save to `path` could begin: the rule above holds and a temporary file can be
// made beside it (it is removed again). For a command that must not start a conversation
// whose result it could not keep.
FileWriteResult CheckFileCanBeReplaced(const QString &path);

// The stages of a save, in order; a fault injected for tests names one.
enum class FileWriteStage { Create, Write, Sync, Close, Rename, SyncFolder };

// For tests only: called before each stage; a nonzero errno value fails that stage as if
// the system had said so (EIO at Sync, which no real file system here gives on demand).
// The callback may also act, say remove the folder before the rename. Empty: none.
using FileWriteFaultHook = std::function<int(FileWriteStage)>;
void SetFileWriteFaultHookForTesting(FileWriteFaultHook hook);

} // namespace talvorn
