/*
 * Checks how LoadWebImage and ReadWebImage bring a web page image into a WebImage. A whole file is
 * taken as it is. A missing, empty or oversized file, or a device that delivers fewer bytes than
 * it claims, is refused with exactly one error on the recording frontend, and the image's earlier
 * bytes stay in place. Every test starts from an image seeded with five pattern bytes, so a
 * refusal shows up as those bytes being unchanged.
 */
#include "WebImageTestSupport.h"
#include "support/RecordingFrontend.h"
#include "webimage/WebImage.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// A device that promises more bytes than it delivers, as a file cut short while read.
class ShortDevice final : public QBuffer {
  public:
    explicit ShortDevice(QByteArray *data, qint64 claimedSize)
        : QBuffer(data), claimedSize_(claimedSize) {}
    // Reporting the claimed size while the buffer holds less is what produces the short read.
    qint64 size() const override { return claimedSize_; }

  private:
    qint64 claimedSize_;
};

const QString kCannotOpen = QStringLiteral("Cannot open file\nError 3");

} // namespace

class LoadWebImageTest : public ::testing::Test {
  protected:
    QTemporaryDir folder;
    RecordingFrontend frontend;
    WebImage image;
    // Five bytes match none of the images loaded below, so any overwrite is caught.
    const std::vector<std::uint8_t> previous = patternImage(5);

    void SetUp() override { image.bytes = previous; }
    QString file() const { return folder.path() + QStringLiteral("//Pages.bin"); }
};

TEST_F(LoadWebImageTest, LoadsTheWholeFile) {
    const auto bytes = patternImage(1000);
    writeBytes(file(), bytes);
    EXPECT_TRUE(LoadWebImage(file(), image, frontend));
    EXPECT_EQ(image.bytes, bytes);
    EXPECT_EQ(image.size(), 1000);
    EXPECT_TRUE(frontend.errors.isEmpty());
}

TEST_F(LoadWebImageTest, RefusalsKeepThePreviousImage) {
    const struct {
        const char *name;
        int size; // -1: no file
        QString error;
    } cases[] = {
        {"missing", -1, kCannotOpen},
        {"empty", 0, QStringLiteral("The web page image is empty.\nNothing to download.")},
        {"too large", kMaxImageSize + 1,
         QStringLiteral(
             "Image size is too large - Maximum 131000 bytes\rFile size is 131001 bytes")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file gives the missing case no file and gives each other case a fresh one.
        QFile::remove(file());
        if (c.size >= 0)
            writeBytes(file(), patternImage(c.size));
        // Only this case's error is compared, so errors from earlier cases are dropped.
        frontend.errors.clear();
        EXPECT_FALSE(LoadWebImage(file(), image, frontend));
        EXPECT_EQ(frontend.errors, QStringList{c.error});
        EXPECT_EQ(image.bytes, previous);
    }
    // The largest size accepted is exactly kMaxImageSize, one byte below the refused case.
    writeBytes(file(), patternImage(kMaxImageSize));
    EXPECT_TRUE(LoadWebImage(file(), image, frontend));
    EXPECT_EQ(image.size(), kMaxImageSize);
}

TEST_F(LoadWebImageTest, ShortReadIsReportedLikeAFileThatCannotBeOpened) {
    // Sixty bytes are held while the device claims 100, so the read stops forty bytes short.
    QByteArray data(60, '\x11');
    ShortDevice device(&data, 100);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ReadWebImage(device, image, frontend));
    EXPECT_EQ(frontend.errors, QStringList{kCannotOpen});
    EXPECT_EQ(image.bytes, previous);
}
