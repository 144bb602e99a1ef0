/*
 * Lists the files in a page image, from bytes or from a file, or records why the image cannot be
 * read. ReadPageImage checks the path, reads a bounded number of bytes and hands them to
 * ParsePageImage, which leaves the format itself to pages::parseImage. Every failure returns with
 * only error set, so files stays empty and imageSize stays 0.
 */
#include "webimage/PageImageContents.h"

#include "pagesimage/PagesImage.h"

#include <QFile>
#include <QFileInfo>

namespace talvorn {

PageImageContents ParsePageImage(std::span<const std::uint8_t> image) {
    PageImageContents contents;
    // The packer's own reader: one set of rules for writing and for reading an image.
    const auto parsed = pages::parseImage(image);
    if (!parsed.ok()) {
        // The parser's own reason follows the prefix, so the message says both that the image was
        // refused and why.
        contents.error = QStringLiteral("not a page image: ") + QString::fromStdString(parsed.error);
        return contents;
    }
    // Set only after a successful parse; it is the length of the whole span, not the sum of the
    // file sizes.
    contents.imageSize = qint64(image.size());
    for (const pages::PageFile &file : parsed.value)
        contents.files.push_back({QString::fromStdString(file.name), qint64(file.data.size())});
    return contents;
}

PageImageContents ReadPageImage(const QString &fileName) {
    PageImageContents contents;
    const QFileInfo info(fileName);
    // Checked before opening, so a pipe or a device never blocks the read.
    if (!info.exists()) {
        contents.error = QStringLiteral("No such file");
        return contents;
    }
    if (!info.isFile()) {
        contents.error = info.isDir() ? QStringLiteral("is a folder, not an image file")
                                      : QStringLiteral("is not a plain file");
        return contents;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        contents.error = file.errorString();
        return contents;
    }
    const qint64 limit = qint64(pages::kMaxImageSize);
    // Asking for one byte past the limit tells a file of exactly the limit from a larger one
    // without reading the rest of a larger one.
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        contents.error = file.errorString();
        return contents;
    }
    if (bytes.size() > limit) {
        contents.error = QStringLiteral("not a page image: larger than %1 bytes").arg(limit);
        return contents;
    }
    // The span points into bytes, which lives until ParsePageImage returns; the names are copied
    // into QStrings, so nothing refers to it afterwards.
    return ParsePageImage(std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                    std::size_t(bytes.size())));
}

} // namespace talvorn
