#include "webimage/WebImage.h"

#include "base/RegularFile.h"
#include "webimage/WebImageBuild.h"

#include <QFile>

namespace talvorn {
namespace {

void showCannotOpen(Frontend &frontend) {
    frontend.showError(QStringLiteral("Cannot open file\nError 3"));
}

} // namespace

bool LoadWebImage(const QString &fileName, WebImage &image, Frontend &frontend) {
    QFile file(fileName);
    if (!OpenRegularFileForReading(file)) {
        showCannotOpen(frontend);
        return false;
    }
    return ReadWebImage(file, image, frontend);
}

bool ReadWebImage(QIODevice &file, WebImage &image, Frontend &frontend) {
    // The file may have changed since its size was checked: check again before allocating.
    const qint64 size = file.size();
    if (size > kMaxImageSize) {
        frontend.showError(ImageTooLargeText(size));
        return false;
    }
    if (size <= 0) {
        // Nothing to send, and the progress would divide by the size.
        frontend.showError(QStringLiteral("The web page image is empty.\nNothing to download."));
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (file.read(reinterpret_cast<char *>(bytes.data()), size) != size) {
        // A short read would send bytes the file never held.
        showCannotOpen(frontend);
        return false;
    }
    image.bytes = std::move(bytes);
    return true;
}

} // namespace talvorn
