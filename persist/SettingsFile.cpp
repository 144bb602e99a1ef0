#include "persist/SettingsFile.h"

#include "base/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <span>

namespace talvorn {

SettingsFileLoad ReadSettingsFile(const QString &path, SettingsRecordBytes &record,
                                  std::size_t *recordBytes) {
    QFile file(path);
    if (!OpenRegularFileForReading(file))
        return SettingsFileLoad::CannotRead;
    const QByteArray bytes = file.read(SettingsFileLayout::kFileSize);
    if (file.error() != QFileDevice::NoError)
        return SettingsFileLoad::CannotRead;

    return LoadSettingsBytes(bytes, record, recordBytes);
}

SettingsFileLoad LoadSettingsBytes(QByteArrayView whole, SettingsRecordBytes &record,
                                   std::size_t *recordBytes) {
    const QByteArrayView bytes =
        whole.first(std::min<qsizetype>(whole.size(), qsizetype(SettingsFileLayout::kFileSize)));
    if (recordBytes) {
        const auto size = static_cast<std::size_t>(bytes.size());
        *recordBytes = size > SettingsFileLayout::kRecord
                           ? std::min(size - SettingsFileLayout::kRecord,
                                      SettingsFileLayout::kRecordSize)
                           : 0;
    }
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    switch (DecodeSettingsFile(view, record)) {
    case SettingsFileCheck::Accepted:
        return SettingsFileLoad::Loaded;
    case SettingsFileCheck::WrongTag:
        return SettingsFileLoad::WrongTag;
    case SettingsFileCheck::LaterFormat:
        return SettingsFileLoad::LaterFormat;
    }
    return SettingsFileLoad::WrongTag;
}

FileWriteResult WriteSettingsFile(const QString &path, const SettingsRecordBytes &record) {
    const SettingsFileBytes file = EncodeSettingsFile(record);
    return WriteFileAtomically(
        path, QByteArrayView(reinterpret_cast<const char *>(file.data()), qsizetype(file.size())));
}

} // namespace talvorn
