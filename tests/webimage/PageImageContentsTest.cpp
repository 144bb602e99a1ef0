/*
 * Checks the page-image reader against a fixed example image and against the packer's encoder.
 * ParsePageImage lists the files of a byte vector or refuses it whole with an error. ReadPageImage
 * does the same for a path, after first refusing whatever is not a plain file of bounded size.
 * Each damage case starts from its own copy of the example, so one case's change never carries
 * into the next.
 */
#include "webimage/PageImageContents.h"
#include "WebImageTestSupport.h"

#include "pagesimage/PagesImage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The two-file example of docs/image-format.md: "a" (empty) and "b.txt" ("hi").
const std::vector<std::uint8_t> kExample = {
    0x54, 0x56, 0x50, 0x47, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x61, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x62,
    0x2E, 0x74, 0x78, 0x74, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x68, 0x69};

// Writes value little-endian over the four bytes starting at at, so 45 becomes 2D 00 00 00; at + 4
// must not exceed the vector's size.
void putU32(std::vector<std::uint8_t> &image, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
}

} // namespace

TEST(PageImageContents, ListsTheDocumentedExample) {
    const PageImageContents contents = ParsePageImage(kExample);
    ASSERT_TRUE(contents.ok()) << contents.error.toStdString();
    // 44 is the number of bytes in kExample.
    EXPECT_EQ(contents.imageSize, 44);
    EXPECT_EQ(contents.files,
              (std::vector<PageImageEntry>{{QStringLiteral("a"), 0}, {QStringLiteral("b.txt"), 2}}));
    // The packer writes the same bytes for the same files.
    const auto packed = pages::encodeImage({{"b.txt", {'h', 'i'}}, {"a", {}}});
    ASSERT_TRUE(packed.ok());
    EXPECT_EQ(packed.value, kExample);
}

// A damaged image is refused whole: no file of it is listed.
TEST(PageImageContents, DamagedImagesAreRefusedWhole) {
    struct Case {
        const char *name;
        std::function<void(std::vector<std::uint8_t> &)> damage;
    };
    const Case cases[] = {
        {"one byte short", [](auto &image) { image.pop_back(); }},
        {"a byte after the last file", [](auto &image) { image.push_back(0); }},
        {"wrong magic", [](auto &image) { image[0] = 'X'; }},
        {"another version", [](auto &image) { image[4] = 2; }},
        {"size field disagrees", [](auto &image) { putU32(image, 12, 45); }},
        {"file count beyond the image", [](auto &image) { putU32(image, 8, 0xFFFFFFFF); }},
        {"data offset elsewhere", [](auto &image) { putU32(image, 34, 43); }},
        {"data size past the end", [](auto &image) { putU32(image, 38, 0x7FFFFFFF); }},
        {"name out of order", [](auto &image) { image[18] = 'c'; }},
        {"only a header's worth", [](auto &image) { image.resize(15); }},
        {"nothing", [](auto &image) { image.clear(); }},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> image = kExample;
        c.damage(image);
        const PageImageContents contents = ParsePageImage(image);
        EXPECT_FALSE(contents.ok()) << c.name;
        // Every refusal shares this prefix, whatever the damage; only the rest of the text
        // differs.
        EXPECT_TRUE(contents.error.startsWith("not a page image: ")) << c.name;
        EXPECT_TRUE(contents.files.empty()) << c.name;
    }
}

TEST(PageImageContents, FilesThatAreNoImageSayWhy) {
    QTemporaryDir folder;
    const QString image = folder.filePath("site.bin");
    writeBytes(image, kExample);
    EXPECT_EQ(ReadPageImage(image).files.size(), 2u);

    EXPECT_EQ(ReadPageImage(folder.filePath("missing.bin")).error, "No such file");
    EXPECT_EQ(ReadPageImage(folder.path()).error, "is a folder, not an image file");
#ifndef _WIN32 // Windows has no pipes in folders (PlainFileWindowsTest has its devices)
    // A pipe is refused without waiting for a writer.
    const QString pipe = folder.filePath("pipe");
    // The pipe has no writer, and a blocking open of it would hang this test, so getting the error
    // proves the reader checks the file type before reading.
    ASSERT_EQ(mkfifo(qPrintable(pipe), 0600), 0);
    EXPECT_EQ(ReadPageImage(pipe).error, "is not a plain file");
#endif
    // A huge file costs one bounded read.
    QFile huge(folder.filePath("huge.bin"));
    // Resizes to 2^32 bytes, far past kMaxImageSize; the expected error names the limit, not the
    // file's size.
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 32));
    huge.close();
    EXPECT_EQ(ReadPageImage(huge.fileName()).error,
              QStringLiteral("not a page image: larger than %1 bytes").arg(pages::kMaxImageSize));
}
