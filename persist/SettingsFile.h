#pragma once

#include "persist/AtomicFileWrite.h"
#include "persist/SettingsFileCodec.h"

#include <QString>

namespace talvorn {

enum class SettingsFileLoad { Loaded, CannotRead, WrongTag, LaterFormat };

// Reads at most one data file's worth of bytes (anything longer is ignored unread) and
// applies the loader's rules. The record changes only when the result is Loaded.
SettingsFileLoad ReadSettingsFile(const QString &path, SettingsRecordBytes &record);

// Writes the 168-byte data file atomically: an existing file survives a failed write.
FileWriteResult WriteSettingsFile(const QString &path, const SettingsRecordBytes &record);

} // namespace talvorn
