#pragma once

#include "base/AtomicFileWrite.h"
#include "persist/SettingsFileCodec.h"

#include <QByteArrayView>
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


// "The data file holds only N of the record's 132 bytes": a file cut short.
inline QString IncompleteRecordText(std::size_t recordBytes) {
    return QStringLiteral("The data file holds only %1 of the record's %2 bytes")
        .arg(recordBytes)
        .arg(SettingsFileLayout::kRecordSize);
}

enum class SettingsFileLoad { Loaded, CannotRead, WrongTag, LaterFormat };

// What a loaded file held beside its record, for a caller that holds files to a stricter
// rule than the loader's (the loader ignores bytes past the record and takes version 0).
struct SettingsFileShape {
    std::size_t recordBytes = 0; // fewer than kRecordSize for a short file
    qint64 fileSize = 0;         // all of it, the ignored bytes included
    std::int32_t version = 0;    // the header's format version (0 when the file is too short)

    // The file is exactly what this program writes: the whole record, nothing after it,
    // and a format version that a data file has had (1 or 2).
    bool exact() const {
        return fileSize == qint64(SettingsFileLayout::kFileSize) &&
               version >= SettingsFileLayout::kPortlessVersion &&
               version <= SettingsFileLayout::kCurrentVersion;
    }
};

// "The data file holds 1168 bytes, not 168" or "The data file's format version is 0, which
// no data file has"; empty for an exact file.
QString SettingsFileShapeText(const SettingsFileShape &shape);

// Reads at most one data file's worth of bytes (anything longer is ignored unread) and
// applies the loader's rules. The record changes only when the result is Loaded.
// `shape`, when given, is told what the file held: fewer than kRecordSize record bytes
// for a short file, whose missing bytes leave the record's own.
SettingsFileLoad ReadSettingsFile(const QString &path, SettingsRecordBytes &record,
                                  SettingsFileShape *shape = nullptr);

// The same rules on a data file's bytes already read (standard input, say); only the first
// kFileSize bytes count.
SettingsFileLoad LoadSettingsBytes(QByteArrayView bytes, SettingsRecordBytes &record,
                                   SettingsFileShape *shape = nullptr);

// Writes the 168-byte data file atomically: an existing file survives a failed write.
FileWriteResult WriteSettingsFile(const QString &path, const SettingsRecordBytes &record);

} // namespace talvorn
