// The page image as `image list` and `download --image` read it. An image that is listed
// accounts for every byte: the header, each entry and each file's bytes add up to exactly
// the image, names are in strictly ascending byte order, and packing the files again gives
// the same bytes. The loader for the download takes exactly the bytes it was given.

#include "protocol/Frontend.h"
#include "tests/fuzz/FuzzCheck.h"
#include "pagesimage/PagesImage.h"
#include "webimage/PageImageContents.h"
#include "webimage/WebImage.h"

#include <QBuffer>

using namespace talvorn;
using fuzz::check;

namespace {

class CountingFrontend final : public Frontend {
  public:
    int errors = 0;
    void addLogLine(const QString &) override {}
    void clearLog() override {}
    void showError(const QString &) override { ++errors; }
    void showInformation(const QString &) override {}
    void showProgress(std::int64_t, std::int64_t) override {}
    void hideProgress() override {}
};

void checkListing(std::span<const std::uint8_t> image) {
    const PageImageContents contents = ParsePageImage(image);
    if (!contents.ok()) {
        check(contents.files.empty());
        return;
    }
    check(contents.imageSize == qint64(image.size()));
    qint64 used = qint64(pages::kHeaderSize);
    QByteArray previous;
    for (std::size_t i = 0; i < contents.files.size(); ++i) {
        const PageImageEntry &file = contents.files[i];
        const QByteArray name = file.name.toUtf8();
        check(!name.isEmpty() && file.size >= 0);
        check(i == 0 || previous < name);
        previous = name;
        used += qint64(pages::kEntryFixedSize) + name.size() + file.size;
        check(used <= contents.imageSize);
    }
    check(used == contents.imageSize);

    const auto parsed = pages::parseImage(image);
    check(parsed.ok());
    const auto packed = pages::encodeImage(parsed.value);
    check(packed.ok());
    check(std::equal(packed.value.begin(), packed.value.end(), image.begin(), image.end()));
}

void checkDownloadLoad(const std::uint8_t *data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    WebImage image;
    image.bytes = {0x5A};
    CountingFrontend frontend;
    const bool loaded = ReadWebImage(device, image, frontend);
    check(loaded == (size > 0 && size <= std::size_t(kMaxImageSize)));
    check(loaded ? frontend.errors == 0 : frontend.errors == 1);
    if (loaded)
        check(std::equal(image.bytes.begin(), image.bytes.end(), data, data + size));
    else
        check(image.bytes == std::vector<std::uint8_t>{0x5A});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    checkListing(std::span(data, size));
    checkDownloadLoad(data, size);
    return 0;
}
