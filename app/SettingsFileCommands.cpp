#include "app/SettingsFileCommands.h"

#include "persist/SettingsFile.h"

namespace talvorn {
namespace {

// A file entry in the log is two lines: the label, then the full file name.
void logFile(Frontend &frontend, const QString &label, const QString &fileName) {
    frontend.addLogLine(label);
    frontend.addLogLine(fileName);
}

} // namespace

SaveOutcome SaveSettingsFile(Dialogs &dialogs, Frontend &frontend,
                             const SettingsRecordBytes &record, ConfigSnapshot &snapshot) {
    using namespace SettingsFileText;
    const std::optional<QString> name = dialogs.saveFileName(kFilter, kDefaultSuffix);
    if (!name)
        return SaveOutcome::Cancelled;

    const FileWriteResult written = WriteSettingsFile(*name, record);
    if (!written.ok) {
        frontend.showError(kCannotSave + QLatin1Char('\n') + written.reason);
        logFile(frontend, kErrorLabel, *name);
        return SaveOutcome::Failed;
    }
    snapshot.take(record);
    logFile(frontend, kSavedLabel, *name);
    return SaveOutcome::Saved;
}

bool LoadSettingsFile(Dialogs &dialogs, Frontend &frontend, SettingsRecordBytes &record,
                      ConfigSnapshot &snapshot, const std::function<void()> &showRecord) {
    using namespace SettingsFileText;
    const std::optional<QString> name = dialogs.openFileName(kFilter);
    if (!name)
        return false;

    // Loaded into a copy, so a refused file cannot leave the record half changed.
    SettingsRecordBytes loaded = record;
    std::size_t recordBytes = 0;
    switch (ReadSettingsFile(*name, loaded, &recordBytes)) {
    case SettingsFileLoad::Loaded:
        record = loaded;
        if (showRecord)
            showRecord();
        snapshot.take(record);
        logFile(frontend, kLoadedLabel, *name);
        if (recordBytes < SettingsFileLayout::kRecordSize)
            frontend.addLogLine(IncompleteRecordText(recordBytes) +
                                QStringLiteral("; the rest keep the values shown before"));
        return true;
    case SettingsFileLoad::WrongTag:
        frontend.showError(kIncompatible);
        return false;
    case SettingsFileLoad::LaterFormat:
        frontend.showError(kLaterFormat);
        return false;
    case SettingsFileLoad::CannotRead:
        break;
    }
    frontend.showError(kErrorOpening);
    logFile(frontend, kErrorLabel, *name);
    return false;
}

} // namespace talvorn
