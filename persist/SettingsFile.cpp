/*
 * Reads and writes data files on disk around the Qt-free codec. ReadSettingsFile opens a regular
 * file, reads at most kFileSize bytes and passes them to LoadSettingsBytes. LoadSettingsBytes
 * fills the caller's optional shape and maps the codec's check onto a load result.
 * SettingsFileShapeText turns a shape into the message for a file that is not exact.
 * WriteSettingsFile encodes the record and hands the bytes to the atomic writer.
 */
#include "persist/SettingsFile.h"

#include "base/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <span>

namespace talvorn {

QString SettingsFileShapeText(const SettingsFileShape &shape) {
    using namespace SettingsFileLayout;
    // The size is checked before the version, so a file wrong in both is reported by its size
    // only: a 1168-byte file gives "holds 1168 bytes, not 168".
    if (shape.fileSize != qint64(kFileSize))
        return QStringLiteral("The data file holds %1 bytes, not %2")
            .arg(shape.fileSize)
            .arg(kFileSize);
    if (shape.version < kPortlessVersion || shape.version > kCurrentVersion)
        return QStringLiteral("The data file's format version is %1, which no data file has "
                              "(this program writes %2)")
            .arg(shape.version)
            .arg(kCurrentVersion);
    return {};
}

SettingsFileLoad ReadSettingsFile(const QString &path, SettingsRecordBytes &record,
                                  SettingsFileShape *shape) {
    QFile file(path);
    if (!OpenRegularFileForReading(file))
        return SettingsFileLoad::CannotRead;
    const QByteArray bytes = file.read(SettingsFileLayout::kFileSize);
    if (file.error() != QFileDevice::NoError)
        return SettingsFileLoad::CannotRead;

    // This sets fileSize to the bytes read, at most 168; the size of the file itself then replaces
    // it.
    const SettingsFileLoad load = LoadSettingsBytes(bytes, record, shape);
    // A regular file's size, so the bytes past the record need not be read to be counted.
    if (shape)
        shape->fileSize = std::max<qint64>(file.size(), bytes.size());
    return load;
}

SettingsFileLoad LoadSettingsBytes(QByteArrayView whole, SettingsRecordBytes &record,
                                   SettingsFileShape *shape) {
    const QByteArrayView bytes =
        whole.first(std::min<qsizetype>(whole.size(), qsizetype(SettingsFileLayout::kFileSize)));
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    if (shape) {
        // Bytes after the 36-byte header, capped at 132: a 100-byte file gives 64, and one of 36
        // bytes or fewer gives 0.
        shape->recordBytes = view.size() > SettingsFileLayout::kRecord
                                 ? std::min(view.size() - SettingsFileLayout::kRecord,
                                            SettingsFileLayout::kRecordSize)
                                 : 0;
        shape->fileSize = whole.size();
        shape->version = SettingsFileVersion(view);
    }
    // The codec changes the record only when it returns Accepted.
    switch (DecodeSettingsFile(view, record)) {
    case SettingsFileCheck::Accepted:
        return SettingsFileLoad::Loaded;
    case SettingsFileCheck::WrongTag:
        return SettingsFileLoad::WrongTag;
    case SettingsFileCheck::LaterFormat:
        return SettingsFileLoad::LaterFormat;
    }
    // Reached only for a value outside the three enumerators, which is treated as a wrong tag.
    return SettingsFileLoad::WrongTag;
}

FileWriteResult WriteSettingsFile(const QString &path, const SettingsRecordBytes &record) {
    const SettingsFileBytes file = EncodeSettingsFile(record);
    return WriteFileAtomically(
        path, QByteArrayView(reinterpret_cast<const char *>(file.data()), qsizetype(file.size())));
}

} // namespace talvorn
