#pragma once

#include <QByteArrayView>
#include <QString>

namespace talvorn {

struct FileWriteResult {
    bool ok = false;
    QString reason; // why it failed, in the platform's words; empty when ok
};

// Replaces the file with `data` through a temporary file in the same folder and a rename,
// so a write that fails or is interrupted leaves the file that was there untouched. Only
// a plain file (or a link to one) or nothing is replaced: a folder, device, pipe or
// socket at the path, or a link to one, fails the write.
FileWriteResult WriteFileAtomically(const QString &path, QByteArrayView data);

} // namespace talvorn
