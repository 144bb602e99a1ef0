#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <vector>

namespace talvorn {

// One file inside a page image, as the bundled packer stored it.
struct PageImageEntry {
    QString name; // path below the source folder, '/'-separated
    qint64 size = 0;

    friend bool operator==(const PageImageEntry &, const PageImageEntry &) = default;
};

// What an image holds, or why it cannot be read; error is empty exactly on success.
struct PageImageContents {
    std::vector<PageImageEntry> files;
    qint64 imageSize = 0;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// The files of an image in the bundled packer's format (docs/image-format.md). Every length
// and offset is checked before use and the whole image must be well formed: a damaged image
// is refused, never listed in part.
PageImageContents ParsePageImage(std::span<const std::uint8_t> image);

// The same from a file, which must be a plain file; at most one byte more than the format's
// limit is ever read, so a huge or endless file costs nothing. The error names the system's
// reason when the file cannot be read.
PageImageContents ReadPageImage(const QString &fileName);

} // namespace talvorn
