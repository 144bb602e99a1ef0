#pragma once

#include <QFile>
#include <QString>

namespace talvorn {

// The utility's own files (data files, the parameter file, the packer's image) are plain
// files. Anything else at their path (a device, a pipe, a socket, a folder, or a link to
// one) is treated as a file that cannot be used: a read never blocks on it and a save
// never replaces it. A link to a plain file counts as the file.

// Opens `file` for reading only when its name is a plain file; false otherwise, without
// waiting on whatever is there.
bool OpenRegularFileForReading(QFile &file);

// True when a save may put a plain file at `path`: nothing is there yet, or a plain file.
bool MayReplaceWithRegularFile(const QString &path);

} // namespace talvorn
