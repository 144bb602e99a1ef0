/*
 * Runs the settings file's save and load commands: each asks the dialogs for a name, returns at
 * once when the user cancels, and reports through the frontend, a file entry in the log being two
 * lines. Both take the snapshot only once the record in memory matches the file.
 */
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

    // A failed write returns Failed before snapshot.take, so the snapshot still holds the record
    // last saved or loaded.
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
    SettingsFileShape shape;
    // ReadSettingsFile fills shape as it reads; each refusal returns without touching record or
    // snapshot.
    switch (ReadSettingsFile(*name, loaded, &shape)) {
    case SettingsFileLoad::Loaded:
        record = loaded;
        if (showRecord)
            showRecord();
        // showRecord runs first, so the snapshot is taken of the record the window is already
        // showing.
        snapshot.take(record);
        logFile(frontend, kLoadedLabel, *name);
        // The window loads what the loader takes; the log says what it passed over.
        if (shape.recordBytes < SettingsFileLayout::kRecordSize)
            frontend.addLogLine(IncompleteRecordText(shape.recordBytes) +
                                QStringLiteral("; the rest keep the values shown before"));
        else if (shape.fileSize > qint64(SettingsFileLayout::kFileSize))
            frontend.addLogLine(SettingsFileShapeText(shape) +
                                QStringLiteral("; the %1 after the record were ignored")
                                    .arg(shape.fileSize - qint64(SettingsFileLayout::kFileSize)));
        // Checked apart from the size notes, so an older file can log both a shape line and a
        // version line.
        if (shape.version < SettingsFileLayout::kPortlessVersion)
            frontend.addLogLine(QStringLiteral("The data file's format version is %1; it was "
                                               "read as version %2")
                                    .arg(shape.version)
                                    .arg(SettingsFileLayout::kCurrentVersion));
        return true;
    case SettingsFileLoad::WrongTag:
        frontend.showError(kIncompatible);
        return false;
    case SettingsFileLoad::LaterFormat:
        frontend.showError(kLaterFormat);
        return false;
    // An unreadable file leaves the switch for the shared error box and the two-line error entry
    // in the log.
    case SettingsFileLoad::CannotRead:
        break;
    }
    frontend.showError(kErrorOpening);
    logFile(frontend, kErrorLabel, *name);
    return false;
}

} // namespace talvorn
