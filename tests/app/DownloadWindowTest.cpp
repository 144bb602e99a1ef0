/*
 * Runs the Download Web Pages button against the real window, its reader thread and a simulated
 * module, with a fake packer script that copies a prepared image into the temporary folder. The
 * fixture writes the image and the packer, creates the window and fills in the source folder; each
 * test then clicks and reads back the dialogs, the packer start count, the reports and image bytes
 * the module received, and the progress bar. Failure cases build their own WindowFixture per case
 * and check that no report was sent. PaintRecorder watches the bar's paint events to show that
 * progress steps only set the value and leave painting to the event loop.
 */
#include "webimage/WebImageTestSupport.h"
#include "support/PageFolder.h"
#include "support/WindowFixture.h"
#include "webimage/DownloadStates.h"
#include "webimage/WebImageBuild.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The real window, reader thread and simulated module, with a fake packer in the program
// folder that copies a prepared image into the temporary folder it is given.
class DownloadWindow : public ::testing::Test {
  protected:
    WindowFixture f;
    PageFolder source;
    QTemporaryDir work;
    // Counts packer starts; it is installed in SetUp before any window exists.
    CountingStarter starter;

    void SetUp() override { f.platform.processStarter = &starter; }

    QString preparedImage() const { return work.path() + QStringLiteral("/image.bin"); }
    QString pagesFile() const { return ImageFileName(f.platform.tempFolder); }

    // Calling this again overwrites both the image and the packer. SecondPress calls it after the
    // window is open, and the second click picks up the new image.
    void prepare(int imageSize, int packerExit = 0) {
        writeBytes(preparedImage(), patternImage(imageSize));
        writeFakePacker(f.programDir.path(), copyingPackerBody(preparedImage(), packerExit));
    }

    // Creates the window here and not in SetUp, so tests can prepare files or change the module
    // before it exists.
    void open(const QString &sourceFolder) {
        f.create();
        f.find<QLineEdit>("SourceDirectoryEdit")->setText(sourceFolder);
    }

    QProgressBar *bar() const { return f.find<QProgressBar>("WebPageAdvSmoothProgressBar"); }
};

} // namespace

TEST_F(DownloadWindow, DownloadsTheImageThroughTheReaderThread) {
    prepare(1000);
    open(source.path());
    f.form->show();
    EXPECT_TRUE(bar()->isHidden());
    f.click("DownloadWebPagesButton");
    ASSERT_TRUE(f.waitForIdle(10000));
    ASSERT_TRUE(f.dialogs.errors.isEmpty()) << f.dialogs.errors.join('|').toStdString();
    EXPECT_EQ(f.dialogs.informations,
              QStringList{QStringLiteral("Download complete\rFile size: 1000 bytes")});
    // One click starts the packer exactly once.
    EXPECT_EQ(starter.calls, 1);

    const auto image = patternImage(1000);
    const auto kept = f.module->receivedImage();
    // Only the first 1000 bytes the module holds are compared with the image.
    ASSERT_GE(kept.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), kept.begin()));
    EXPECT_TRUE(f.module->imageComplete());
    // At 32 bytes per data report, 1000 bytes take 32 data reports (31 full and one of 8 bytes);
    // the other 3 reports are not data reports. The 33-byte case below gives 2 + 3 the same way.
    EXPECT_EQ(f.module->reportsReceived().size(), 32u + 3u);
    EXPECT_EQ(f.form->webImage().bytes, image);
    EXPECT_TRUE(bar()->isHidden());
    // The bar is hidden and reset to 0 once the download ends.
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_TRUE(f.find<QPlainTextEdit>("LogMemo")->toPlainText().contains(
        QStringLiteral("Serial Number: ")));
}

TEST_F(DownloadWindow, ProgressBarStaysShownWhileTheModuleIsSilent) {
    prepare(1000);
    open(source.path());
    f.form->show();
    // S, w f, then nine data reports; only the ninth is never answered.
    f.module->stopReplyingAfter(10);
    f.click("DownloadWebPagesButton");
    ASSERT_TRUE(waitUntil([&] { return f.module->reportsReceived().size() == 11; }, 5000));
    // The extra 50 ms shows that nothing more is sent while the reply is missing.
    QTest::qWait(50);
    EXPECT_EQ(f.module->reportsReceived().size(), 11u);
    EXPECT_EQ(f.form->sequencer().commsState(), kDownloadChunk);
    EXPECT_FALSE(bar()->isHidden());
    // Set from the index before the ninth chunk, at the latest one display frame later.
    EXPECT_TRUE(waitUntil([&] { return bar()->value() == 8 * 32 * 100 / 1000; }, 1000))
        << bar()->value();
    EXPECT_EQ(bar()->text(), QStringLiteral("25%"));
}

// When the identity reply is wrong, only the start report goes out, the state returns to kIdle and
// the bar is never shown.
TEST_F(DownloadWindow, WrongIdentityLeavesTheBarHidden) {
    prepare(100);
    f.module->setWrongIdentity(true);
    open(source.path());
    f.form->show();
    f.click("DownloadWebPagesButton");
    ASSERT_TRUE(waitUntil([&] { return !f.dialogs.errors.isEmpty(); }, 5000));
    EXPECT_EQ(f.form->sequencer().commsState(), kIdle);
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_EQ(f.module->reportsReceived().size(), 1u);
}

// The bar's paints, with the value each one showed.
class PaintRecorder final : public QObject {
  public:
    QList<int> values;
    // Records the value on every paint and returns false, so the paint still reaches the bar.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            values.append(static_cast<QProgressBar *>(watched)->value());
        return false;
    }
};

// A step of the download runs inside the reader's hand-off, which waits until it returns:
// a paint there would hold up the next report. The bar takes each new value at once and
// the event loop paints it.
TEST_F(DownloadWindow, AProgressStepIsPaintedByTheEventLoopNotInsideTheStep) {
    open(source.path());
    // Selects the tab holding the bar so that it is visible and actually gets painted.
    f.find<QTabWidget>("AdvPageControl1")->setCurrentWidget(f.find<QWidget>("WebPagesAdvTabSheet"));
    f.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.form.get()));
    PaintRecorder paints;
    bar()->installEventFilter(&paints);
    Frontend &frontend = f.form->sequencer().sequencer().frontend();
    frontend.showProgress(0, 1000);
    // The first paint gives a baseline, so later counts tell a paint inside a step from one the
    // event loop makes.
    ASSERT_TRUE(waitUntil([&] { return !paints.values.isEmpty(); }, 1000));
    for (const int done : {250, 500, 990}) {
        // Past the window's next look at progress (50 ms) and the display frame, so the
        // step sets the value itself.
        QTest::qWait(80);
        const qsizetype paintedBefore = paints.values.size();
        // The value changes at once (250 gives 25, 500 gives 50, 990 gives 99), but the paint
        // count must not grow until the event loop runs.
        frontend.showProgress(done, 1000);
        EXPECT_EQ(bar()->value(), done / 10);
        EXPECT_EQ(paints.values.size(), paintedBefore) << "painted inside the step";
        EXPECT_TRUE(waitUntil(
            [&] { return paints.values.value(paints.values.size() - 1) == done / 10; }, 1000))
            << "never painted " << done / 10;
    }
    // Gone at the end without first dropping back to nothing where it can be seen.
    QList<int> takenWhileShown;
    // Records a value change only while the bar is visible, so any reset to 0 before hiding would
    // show up here.
    QObject::connect(bar(), &QProgressBar::valueChanged, [&](int value) {
        if (!bar()->isHidden())
            takenWhileShown << value;
    });
    frontend.hideProgress();
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_EQ(takenWhileShown, QList<int>());
}

enum class Folder { Empty, Missing, NoFiles, Existing };

// Every way the build or the load can fail: one error box and nothing sent to the module.
TEST_F(DownloadWindow, FailuresBeforeConnectingSendNothing) {
    const QString tooLarge =
        QStringLiteral("Image size is too large - Maximum 131000 bytes\rFile size is 131001 bytes");
    const struct {
        const char *name;
        Folder folder;
        // 0 or more writes an image of that size and a copying packer; -1 writes no packer; -2
        // writes a packer that only exits with packerExit.
        int packer; // image size the packer copies; -1 no packer; -2 packer writes nothing
        int packerExit;
        QString error;
        int starts;
    } cases[] = {
        {"empty folder text", Folder::Empty, 10, 0,
         QStringLiteral("Source Directory does not exist"), 0},
        {"missing folder", Folder::Missing, 10, 0,
         QStringLiteral("Source Directory does not exist"), 0},
        {"folder with no files", Folder::NoFiles, 10, 0,
         QStringLiteral("Source Directory is empty"), 0},
        {"packer missing", Folder::Existing, -1, 0, QStringLiteral("Path or file name not found"),
         1},
        {"no Pages.bin", Folder::Existing, -2, 3, QStringLiteral("Cannot open file\nError 3"), 1},
        {"too large", Folder::Existing, kMaxImageSize + 1, 0, tooLarge, 1},
        {"empty image", Folder::Existing, 0, 0,
         QStringLiteral("The web page image is empty.\nNothing to download."), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WindowFixture g;
        CountingStarter counting;
        g.platform.processStarter = &counting;
        if (c.packer >= 0) {
            // Every case writes the shared image file in work again, so no case depends on the one
            // before it.
            writeBytes(work.path() + QStringLiteral("/image.bin"), patternImage(c.packer));
            writeFakePacker(
                g.programDir.path(),
                copyingPackerBody(work.path() + QStringLiteral("/image.bin"), c.packerExit));
        } else if (c.packer == -2) {
            writeFakePacker(g.programDir.path(), QStringLiteral("exit %1").arg(c.packerExit));
        }
        g.create();
        QTemporaryDir noFiles;
        // Empty uses an empty QString; Missing names a folder that does not exist under the
        // source.
        const QString folder = c.folder == Folder::Empty     ? QString()
                               : c.folder == Folder::Missing ? source.path() + QStringLiteral("/nope")
                               : c.folder == Folder::NoFiles ? noFiles.path()
                                                             : source.path();
        g.find<QLineEdit>("SourceDirectoryEdit")->setText(folder);
        g.click("DownloadWebPagesButton");
        EXPECT_EQ(g.dialogs.errors, QStringList{c.error});
        // The three folder cases expect 0 starts, so the folder is checked before the packer runs;
        // the later cases expect one start.
        EXPECT_EQ(counting.calls, c.starts);
        EXPECT_FALSE(g.form->sequencer().connected());
        EXPECT_TRUE(g.module->reportsReceived().empty());
        EXPECT_EQ(g.form->sequencer().commsState(), kIdle);
    }
}

// The packer exits with 3 but leaves a valid 33-byte image, and that image is sent: 2 data reports
// plus the 3 others.
TEST_F(DownloadWindow, PackerFailingWithAValidImageStillDownloads) {
    prepare(33, 3);
    open(source.path());
    f.click("DownloadWebPagesButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_TRUE(f.dialogs.errors.isEmpty());
    EXPECT_EQ(f.dialogs.informations,
              QStringList{QStringLiteral("Download complete\rFile size: 33 bytes")});
    EXPECT_EQ(f.module->reportsReceived().size(), 2u + 3u);
}

// A Pages.bin left from before must not be sent when the packer writes nothing: the error says
// Error 3 even though this packer exits with 1, and the old file is gone afterwards.
TEST_F(DownloadWindow, AnImageLeftByAnEarlierRunIsNotSentWhenThePackerWritesNothing) {
    writeBytes(pagesFile(), patternImage(64));
    writeFakePacker(f.programDir.path(), QStringLiteral("exit 1"));
    open(source.path());
    f.click("DownloadWebPagesButton");
    EXPECT_EQ(f.dialogs.errors, QStringList{QStringLiteral("Cannot open file\nError 3")});
    EXPECT_TRUE(f.module->reportsReceived().empty());
    EXPECT_FALSE(QFile::exists(pagesFile()));
}

TEST_F(DownloadWindow, SecondPressRebuildsAndStartsAgain) {
    prepare(100);
    open(source.path());
    f.click("DownloadWebPagesButton");
    ASSERT_TRUE(f.waitForIdle());
    // The second prepare replaces the image with 40 bytes; the module's first 40 bytes must match
    // it, and it is the second information box that reports the size.
    prepare(40);
    f.click("DownloadWebPagesButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(starter.calls, 2);
    EXPECT_EQ(f.dialogs.informations.value(1),
              QStringLiteral("Download complete\rFile size: 40 bytes"));
    const auto kept = f.module->receivedImage();
    const auto image = patternImage(40);
    ASSERT_GE(kept.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), kept.begin()));
}
