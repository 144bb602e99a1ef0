#pragma once

#include "device/Dialogs.h"
#include "device/Frontend.h"
#include "persist/ConfigSnapshot.h"
#include "persist/SettingsFileCodec.h"

#include <QString>

namespace talvorn {

// What the user sees and the log says about data files.
namespace SettingsFileText {
// "*" is what "*.*" means on Windows: every file, also those without a dot.
inline const QString kFilter = QStringLiteral("Data Files (*.dat);;All Files (*)");
inline const QString kDefaultSuffix = QStringLiteral("dat");
inline const QString kIncompatible = QStringLiteral("Incompatible data file.");
inline const QString kLaterFormat =
    QStringLiteral("The file uses a later data format.\r\nCannot load");
inline const QString kErrorOpening = QStringLiteral("Error Opening File.");
inline const QString kCannotSave = QStringLiteral("Cannot save file.");
inline const QString kSavedLabel = QStringLiteral("File Saved:");
inline const QString kLoadedLabel = QStringLiteral("File Loaded:");
inline const QString kErrorLabel = QStringLiteral("File Error:");
} // namespace SettingsFileText

enum class SaveOutcome { Saved, Cancelled, Failed };

// Asks for a file name and writes `record`, which must already hold the window's values.
// Saved: the snapshot is taken and "File Saved:" logged with the name. Failed: the old
// file, if any, is left whole, an error box gives the reason, "File Error:" is logged and
// the snapshot stays as it was.
SaveOutcome SaveSettingsFile(Dialogs &dialogs, Frontend &frontend,
                             const SettingsRecordBytes &record, ConfigSnapshot &snapshot);

// Asks for a file and loads it into `record`, the record the frontend shows: on success
// the window is refreshed through showConfigRecord, the snapshot taken and "File Loaded:"
// logged. Every refusal is reported and leaves record and snapshot untouched. True when
// loaded.
bool LoadSettingsFile(Dialogs &dialogs, Frontend &frontend, SettingsRecordBytes &record,
                      ConfigSnapshot &snapshot);

} // namespace talvorn
