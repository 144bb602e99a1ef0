#pragma once

#include "app/Dialogs.h"
#include "protocol/Frontend.h"
#include "app/ConfigSnapshot.h"
#include "persist/SettingsFile.h"

#include <QString>

#include <functional>

namespace talvorn {

enum class SaveOutcome { Saved, Cancelled, Failed };

// Asks for a file name and writes `record`, which must already hold the window's values.
// Saved: the snapshot is taken and "File Saved:" logged with the name. Failed: the old
// file, if any, is left whole, an error box gives the reason, "File Error:" is logged and
// the snapshot stays as it was.
SaveOutcome SaveSettingsFile(Dialogs &dialogs, Frontend &frontend,
                             const SettingsRecordBytes &record, ConfigSnapshot &snapshot);

// Asks for a file and loads it into `record`, the record the frontend shows: on success
// the window is refreshed through showRecord, the snapshot taken and "File Loaded:"
// logged. Every refusal is reported and leaves record and snapshot untouched. True when
// loaded.
bool LoadSettingsFile(Dialogs &dialogs, Frontend &frontend, SettingsRecordBytes &record,
                      ConfigSnapshot &snapshot, const std::function<void()> &showRecord);

} // namespace talvorn
