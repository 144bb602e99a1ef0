/*
 * Runs pack, image list and the folder check of download, calling the command functions in process
 * rather than through a shell. runCommand parses the words with ParseCommandLine, points the
 * harness environment's out and err at one CliResult, and calls the chosen command function, so
 * each test sees exactly what the command printed and the status it returned. makeSite builds a
 * folder of three files, one of them in a subfolder, that the pack, list and refusal tests share.
 * Downloads go through the harness's own run, and the reports each simulated module received are
 * compared to show that an image and its folder send the same thing.
 */
#include "CliTestSupport.h"

#include "cli/ImageCommands.h"

using namespace talvorn;
using namespace talvorn::cli;
using namespace talvorn::test;

namespace {

using CommandFunction = int (*)(const Options &, CliEnvironment &);

// One of the image commands in process, with the harness's folders and packer.
CliResult runCommand(CliHarness &h, CommandFunction command, const QStringList &arguments) {
    // A parse error ends the run here with only the error text, so the command function never runs
    // on a line that did not parse.
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    CliResult result;
    if (!parsed.error.isEmpty()) {
        result.err = parsed.error;
        return result;
    }
    // Output and errors are gathered into this call's result instead of being printed; each write
    // appends, so several writes make up the whole text.
    h.env.out = [&result](const QString &text) { result.out += text; };
    h.env.err = [&result](const QString &text) { result.err += text; };
    // The command gets the parsed Options, not the raw words, and its return value is the status
    // the tests compare with kExitDone, kExitFile and kExitUsage.
    result.exit = command(parsed.options, h.env);
    return result;
}

// The files are 3000, 700 and 0 bytes, so pack counts 3 files and image list shows sizes the tests
// can write out; the empty file shows that a zero-length file is still packed and listed.
QString makeSite(const QTemporaryDir &site) {
    QDir(site.path()).mkpath("images");
    writeBytes(site.filePath("index.htm"), std::vector<std::uint8_t>(3000, 'a'));
    writeBytes(site.filePath("images/logo.gif"), patternImage(700));
    writeBytes(site.filePath("empty.txt"), {});
    return site.path();
}

} // namespace

// The packed file is the image download would send: downloading it sends the same reports
// as downloading the folder.
TEST(CliImageCommands, PackThenDownloadSendsWhatDownloadingTheFolderSends) {
    QTemporaryDir site;
    makeSite(site);
    CliHarness packing;
    const QString image = packing.file("site.bin");
    // This harness only packs, so the check below shows that pack sends nothing to its module.
    const CliResult packed = runCommand(packing, PackCommand, {"pack", site.path(), "-o", image});
    ASSERT_EQ(packed.exit, kExitDone) << packed;
    // The byte count is the image file's size as stored, read back here, not a sum the test works
    // out from the three files.
    EXPECT_EQ(packed.out, QStringLiteral("Packed 3 files, %1 bytes, into %2\n")
                              .arg(QFileInfo(image).size())
                              .arg(image));
    EXPECT_TRUE(packing.module->reportsReceived().empty());

    // Each download uses a fresh harness, so each module's reports hold only that download and the
    // two lists can be compared whole.
    CliHarness fromImage;
    ASSERT_EQ(fromImage.run({"download", "--image", image}).exit, kExitDone);
    CliHarness fromFolder;
    ASSERT_EQ(fromFolder.run({"download", site.path()}).exit, kExitDone);
    EXPECT_EQ(fromImage.module->reportsReceived(), fromFolder.module->reportsReceived());
    // Without this check, two downloads that sent nothing would also compare equal.
    EXPECT_FALSE(fromImage.module->reportsReceived().empty());
}

TEST(CliImageCommands, ImageListShowsTheFilesOfAPackedImage) {
    QTemporaryDir site;
    makeSite(site);
    CliHarness h;
    const QString image = h.file("site.bin");
    ASSERT_EQ(runCommand(h, PackCommand, {"-q", "pack", site.path(), "-o", image}).exit, 0);
    const qint64 size = QFileInfo(image).size();

    const CliResult text = runCommand(h, ImageListCommand, {"image", "list", image});
    EXPECT_EQ(text.exit, kExitDone) << text;
    // The rows are in name order, not the order makeSite wrote the files, and sizes are
    // right-aligned to the widest, 3000, under SIZE; the last line gives the file count and the
    // image's own size.
    EXPECT_EQ(text.out, QStringLiteral("SIZE  NAME\n"
                                       "   0  empty.txt\n"
                                       " 700  images/logo.gif\n"
                                       "3000  index.htm\n"
                                       "3 files, %1 bytes in the image\n")
                            .arg(size));

    const CliResult json = runCommand(h, ImageListCommand, {"image", "list", image, "--json"});
    // The JSON form carries the same files and total size, plus fits-module, which is true for
    // this small image; image is the path as it was given.
    EXPECT_EQ(json.out, QStringLiteral("{\n  \"image\": \"%1\",\n  \"size\": %2,\n"
                                       "  \"fits-module\": true,\n  \"files\": [\n"
                                       "    {\"name\": \"empty.txt\", \"size\": 0},\n"
                                       "    {\"name\": \"images/logo.gif\", \"size\": 700},\n"
                                       "    {\"name\": \"index.htm\", \"size\": 3000}\n  ]\n}\n")
                            .arg(image)
                            .arg(size));
}

// One file is "1 file", in pack's message and in image list's total.
TEST(CliImageCommands, OneFileIsCountedInTheSingular) {
    // A single 10-byte file, so pack's message and the list's total both count 1.
    QTemporaryDir site;
    writeBytes(site.filePath("index.htm"), std::vector<std::uint8_t>(10, 'a'));
    CliHarness h;
    const QString image = h.file("one.bin");
    const CliResult packed = runCommand(h, PackCommand, {"pack", site.path(), "-o", image});
    ASSERT_EQ(packed.exit, kExitDone) << packed;
    const qint64 size = QFileInfo(image).size();
    EXPECT_EQ(packed.out,
              QStringLiteral("Packed 1 file, %1 bytes, into %2\n").arg(size).arg(image));
    const CliResult listed = runCommand(h, ImageListCommand, {"image", "list", image});
    // Only the total line is checked here; ImageListShowsTheFilesOfAPackedImage checks the table
    // above it.
    EXPECT_TRUE(listed.out.endsWith(QStringLiteral("\n1 file, %1 bytes in the image\n").arg(size)))
        << listed;
}

// Each refusal: exit 4, the file or folder named with the reason, and no image left behind.
TEST(CliImageCommands, RefusalsNameTheFileAndTheReason) {
    CliHarness h;
    QTemporaryDir empty;
    // A folder that holds only folders: pack finds no file in it and calls it empty, as the first
    // case expects.
    QDir(empty.path()).mkpath("only/folders");
    QTemporaryDir site;
    makeSite(site);
    // A short file that is not a whole image, for the case that expects "not a page image".
    const QString damaged = h.writeText("damaged.bin", "TVPG\x01");
    struct Case {
        CommandFunction command;
        QStringList arguments;
        QString err;
    };
    // Each expected text is only the start of the message after the program name; the damaged case
    // stops at its colon, so the reason after it is not pinned down.
    const Case cases[] = {
        {PackCommand, {"pack", empty.path(), "-o", h.file("out.bin")},
         empty.path() + ": Source Directory is empty"},
        {PackCommand, {"pack", h.file("nope"), "-o", h.file("out.bin")},
         h.file("nope") + ": Source Directory does not exist"},
        {PackCommand, {"pack", site.path(), "-o", h.files.path()},
         h.files.path() + ": cannot save the image: is not a plain file"},
        {ImageListCommand, {"image", "list", h.file("missing.bin")},
         h.file("missing.bin") + ": No such file"},
        {ImageListCommand, {"image", "list", damaged}, damaged + ": not a page image: "},
    };
    for (const Case &c : cases) {
        const CliResult result = runCommand(h, c.command, c.arguments);
        EXPECT_EQ(result.exit, kExitFile) << result;
        // startsWith fixes the program name and the named path at the front of the message.
        EXPECT_TRUE(result.err.startsWith("talvorn-cli: " + c.err)) << result;
        EXPECT_EQ(result.out, QString()) << result;
    }
    // Both pack refusals pointed -o at out.bin, and neither may have created it.
    EXPECT_FALSE(QFileInfo::exists(h.file("out.bin")));
}

// An image written into the folder it was packed from would be packed into the next image
// of that folder: refused as a usage error, however the two are spelled, before anything
// is packed; a sibling folder whose name merely starts the same is fine.
TEST(CliImageCommands, PackRefusesAnImageInsideItsOwnFolder) {
    CliHarness h;
    QTemporaryDir site;
    makeSite(site);
    QDir(site.path()).mkpath("sub");
    // sub/../ names the site folder itself with a longer spelling, so the check has to compare
    // resolved paths, not text.
    const QString dotted = site.path() + "/sub/../";
    struct Case {
        QString output;
        int exit;
    };
    // The last output shares the folder's name as a prefix but lies beside it, so a plain prefix
    // test on the text would wrongly refuse it.
    const Case cases[] = {
        {site.filePath("out.bin"), kExitUsage},
        {site.filePath("sub/out.bin"), kExitUsage},
        {dotted + "out.bin", kExitUsage},
        {site.path() + "-sibling.bin", kExitDone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        // Each case runs twice: a refused run must leave nothing that would change the second run,
        // and a second pack onto an existing image must still succeed.
        for (int run = 0; run < 2; ++run) {
            const CliResult result =
                runCommand(h, PackCommand, {"pack", site.path(), "-o", c.output});
            EXPECT_EQ(result.exit, c.exit) << result;
            if (c.exit == kExitUsage)
                EXPECT_TRUE(result.err.contains("is inside the folder being packed")) << result;
        }
        // Only the allowed output exists afterwards; it is removed so the next case starts from
        // the same folder.
        EXPECT_EQ(QFileInfo::exists(c.output), c.exit == kExitDone);
        QFile::remove(c.output);
    }
}

// download refuses a folder the packer would find no file in, before the module is touched.
TEST(CliImageCommands, DownloadRefusesAFolderWithNoFiles) {
    CliHarness h;
    QTemporaryDir empty;
    // Nested folders but no file: download refuses the folder with the same message pack gives.
    QDir(empty.path()).mkpath("css/old");
    const CliResult result = h.run({"download", empty.path()});
    EXPECT_EQ(result.exit, kExitFile) << result;
    EXPECT_EQ(result.err, "talvorn-cli: " + empty.path() + ": Source Directory is empty\n");
    EXPECT_TRUE(h.module->reportsReceived().empty());
}
