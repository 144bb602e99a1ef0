/*
 * Tests the web-image build in two parts. The first part covers the pure helpers that make the
 * packer's path, its argument list, its operand string and the texts for a failed start. The
 * second part runs BuildWebImage itself with a fake MPFS2.exe written into a temporary program
 * folder. The fixture hands every build a CountingStarter, which records the program and arguments
 * it starts and how often, and a RecordingFrontend, whose errors and log show what the user was
 * told. A missing source folder, a name holding a double quote or a folder with no page is refused
 * without starting the packer; after that come start failures, an oversized image and a failing
 * packer.
 */
#include "webimage/WebImageBuild.h"
#include "WebImageTestSupport.h"
#include "support/PageFolder.h"
#include "support/RecordingFrontend.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <cstring>

using namespace talvorn;
using namespace talvorn::test;

TEST(PackerCommandLine, OperandsHoldThreeQuotedOperands) {
    // The temporary folder gets two more slashes whatever it ends with, so "/tmp/" becomes
    // "/tmp///"; each operand is quoted and the image name is always Pages.bin.
    EXPECT_EQ(PackerOperands(QStringLiteral("/home/u/My Web"), QStringLiteral("/tmp/")),
              QStringLiteral("\"/home/u/My Web\" \"/tmp///\" \"Pages.bin\""));
    // The source folder is passed as typed: no separator added or removed.
    EXPECT_EQ(PackerOperands(QStringLiteral("web/"), QStringLiteral("/var/tmp/x/")),
              QStringLiteral("\"web/\" \"/var/tmp/x///\" \"Pages.bin\""));
    // An empty source folder still yields a quoted empty operand, so the packer always receives
    // three.
    EXPECT_EQ(PackerOperands(QString(), QStringLiteral("/tmp/")),
              QStringLiteral("\"\" \"/tmp///\" \"Pages.bin\""));
}

TEST(PackerCommandLine, PathsAndArguments) {
    EXPECT_EQ(PackerPath(QStringLiteral("/opt/talvorn")), QStringLiteral("/opt/talvorn/MPFS2.exe"));
    // ImageFileName joins with one slash, so a folder ending in '/' gives a double slash.
    EXPECT_EQ(ImageFileName(QStringLiteral("/tmp/")), QStringLiteral("/tmp//Pages.bin"));
    // Three arguments: the program, the /b switch and the whole operand string as a single
    // element.
    EXPECT_EQ(
        PackerArguments(QStringLiteral("/p/MPFS2.exe"), QStringLiteral("ops")),
        (QStringList{QStringLiteral("/p/MPFS2.exe"), QStringLiteral("/b"), QStringLiteral("ops")}));
}

TEST(PackerCommandLine, StartFailureTexts) {
    const struct {
        int error;
        const char *text;
    } cases[] = {
        {E2BIG, "Arg list too long"},
        {EINVAL, "Invalid argument"},
        {ENOENT, "Path or file name not found"},
        {ENOEXEC, "Exec format error"},
        {ENOMEM, "Not enough memory"},
        {EACCES, std::strerror(EACCES)},
    };
    // Five errors have fixed texts; EACCES is expected to read as the C library's own message, in
    // the local 8-bit encoding.
    for (const auto &c : cases)
        EXPECT_EQ(StartFailureText(c.error), QString::fromLocal8Bit(c.text)) << c.error;
}

// A real packer run: program, temporary and source folders of their own.
class BuildWebImageTest : public ::testing::Test {
  protected:
    QTemporaryDir program;
    QTemporaryDir temp;
    PageFolder source;
    RecordingFrontend frontend;
    CountingStarter starter;

    // The trailing slash matters: operands and image names are built from this exact text, as the
    // expected strings below show.
    QString tempFolder() const { return temp.path() + QLatin1Char('/'); }
    WebImageBuildResult build(const QString &sourceFolder, const QString &programFolder) {
        return BuildWebImage({sourceFolder, programFolder, tempFolder()}, starter, frontend);
    }
    WebImageBuildResult build() { return build(source.path(), program.path()); }
};

// A folder made for one case, with a page in it so that it is packed.
bool makePageFolder(const QString &path) {
    // The page must hold a byte, so the write must return 1; mkpath runs first so that the file
    // can be opened.
    QFile page(path + QStringLiteral("/index.htm"));
    return QDir().mkpath(path) && page.open(QIODevice::WriteOnly) && page.write("x") == 1;
}

TEST_F(BuildWebImageTest, PackerReceivesProgramNameSwitchAndOneOperandString) {
    SKIP_WITHOUT_SHELL_PACKER();
    const QString sourceFolder = source.path() + QStringLiteral("/my web pages");
    ASSERT_TRUE(makePageFolder(sourceFolder));
    const QString argvFile = temp.path() + QStringLiteral("/argv.txt");
    // The raw argument count and arguments, before any splitting.
    QFile script(program.path() + QStringLiteral("/MPFS2.exe"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script records $#, $1 and $2 one per line; a count of 2 proves the operands arrive as
    // one argument, not split at the blanks of the folder name.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$2\" > %1\n")
                     .arg(shellQuoted(argvFile))
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(build(sourceFolder, program.path()));
    QFile argv(argvFile);
    ASSERT_TRUE(argv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(argv.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("2"));
    EXPECT_EQ(lines[1], QStringLiteral("/b"));
    // The operand string rebuilt by hand: the quoted source, the temporary folder with its added
    // "//", then the quoted image name.
    EXPECT_EQ(lines[2], QLatin1Char('"') + sourceFolder + QStringLiteral("\" \"") + tempFolder() +
                            QStringLiteral("//\" \"Pages.bin\""));
    EXPECT_EQ(starter.lastArguments.value(0), program.path() + QStringLiteral("/MPFS2.exe"));
    // The program started is also the first argument: the packer's full path.
    EXPECT_EQ(starter.lastProgram, starter.lastArguments.value(0));
    EXPECT_TRUE(frontend.errors.isEmpty());
}

#ifdef _WIN32
// Windows hands a program its command line as one text: the packer gets exactly the
// utility's, its own name quoted only where it holds a blank (else the second half of the
// folder name would pass for the first operand).
TEST_F(BuildWebImageTest, PackerReceivesTheCommandLineAsOneText) {
    const QString record = temp.path() + QStringLiteral("/command-line.txt");
    const QString sourceFolder = source.path() + QString::fromUtf8("/my web pages \u03a9\\");
    ASSERT_TRUE(makePageFolder(sourceFolder));
    for (const QString &programFolder : {program.path(), program.path() + QStringLiteral("/Jo Smith")}) {
        SCOPED_TRACE(programFolder.toStdString());
        ASSERT_TRUE(QDir().mkpath(programFolder));
        writeFakePacker(programFolder, QStringLiteral("record ") + record);
        EXPECT_TRUE(build(sourceFolder, programFolder));
        QFile line(record);
        ASSERT_TRUE(line.open(QIODevice::ReadOnly));
        const QString packer = PackerPath(programFolder);
        const QString name = packer.contains(QLatin1Char(' ')) ? QLatin1Char('"') + packer + QLatin1Char('"') : packer;
        EXPECT_EQ(QString::fromUtf8(line.readAll()),
                  name + QStringLiteral(" /b ") + PackerOperands(sourceFolder, tempFolder()));
        EXPECT_TRUE(frontend.errors.isEmpty());
    }
}
#endif

TEST_F(BuildWebImageTest, SourceFolderWithSpacesIsOneOperandForThePacker) {
    SKIP_WITHOUT_SHELL_PACKER();
    // Two blanks in a row would be lost by any splitting at white space; the recorded text must
    // equal the folder exactly.
    const QString sourceFolder = source.path() + QStringLiteral("/web  pages here");
    ASSERT_TRUE(makePageFolder(sourceFolder));
    const QString seen = temp.path() + QStringLiteral("/source.txt");
    writeFakePacker(program.path(),
                    QStringLiteral("printf '%s' \"$1\" > %1").arg(shellQuoted(seen)));
    EXPECT_TRUE(build(sourceFolder, program.path()));
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), sourceFolder);
}

TEST_F(BuildWebImageTest, LinkToAFolderCountsAsTheFolder) {
    SKIP_WITHOUT_SHELL_PACKER();
    const QString link = temp.path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(source.path(), link));
    // The packer does nothing; the test only needs the build to accept the link as the source and
    // start the packer once.
    writeFakePacker(program.path(), QStringLiteral("exit 0"));
    EXPECT_TRUE(build(link, program.path()));
    EXPECT_EQ(starter.calls, 1);
    EXPECT_TRUE(frontend.errors.isEmpty());
}

TEST_F(BuildWebImageTest, LongPathsHaveNoFixedLimit) {
    SKIP_WITHOUT_SHELL_PACKER();
    // Program folder and source folder well past 512 bytes.
    QString deepProgram = program.path();
    QString deepSource = source.path();
    for (int level = 0; level < 12; ++level) {
        // Twelve levels, each a slash plus sixty of one letter from 'a' through 'l', add 732
        // characters to each path, hence the check for more than 700.
        const QString part = QStringLiteral("/%1").arg(QString(60, QLatin1Char('a' + level)));
        deepProgram += part;
        deepSource += part;
    }
    ASSERT_TRUE(QDir().mkpath(deepProgram));
    ASSERT_TRUE(makePageFolder(deepSource));
    const QString image = temp.path() + QStringLiteral("/image.bin");
    writeBytes(image, patternImage(40));
    writeFakePacker(deepProgram, copyingPackerBody(image));
    ASSERT_GT(PackerPath(deepProgram).size(), 700);
    EXPECT_TRUE(build(deepSource, deepProgram));
    EXPECT_TRUE(frontend.errors.isEmpty());
    EXPECT_EQ(QFileInfo(ImageFileName(tempFolder())).size(), 40);
}

TEST_F(BuildWebImageTest, StartFailuresAreReportedWithTheirTexts) {
    // An executable file that is no program.
    QFile garbage(program.path() + QStringLiteral("/MPFS2.exe"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // Sixty-four bytes of 0x7F marked executable: the start fails with ENOEXEC, whose fixed text
    // must be the only error reported.
    garbage.write(QByteArray(64, '\x7f'));
    garbage.close();
    garbage.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(build());
    EXPECT_EQ(frontend.errors, QStringList{QStringLiteral("Exec format error")});

    frontend.errors.clear();
    // With the file gone, the start fails again, now with ENOENT's text; build returns false both
    // times.
    ASSERT_TRUE(garbage.remove());
    EXPECT_FALSE(build());
    EXPECT_EQ(frontend.errors, QStringList{QStringLiteral("Path or file name not found")});
}

TEST_F(BuildWebImageTest, SizeLimitIsInclusive) {
    const QString image = temp.path() + QStringLiteral("/image.bin");
    writeFakePacker(program.path(), copyingPackerBody(image));

    // Exactly kMaxImageSize bytes pass; the message below shows that the limit is 131000.
    writeBytes(image, patternImage(kMaxImageSize));
    EXPECT_TRUE(build());
    EXPECT_TRUE(frontend.errors.isEmpty());

    writeBytes(image, patternImage(kMaxImageSize + 1));
    EXPECT_FALSE(build());
    // One byte more is refused with both sizes in the text, its two lines joined by a carriage
    // return.
    EXPECT_EQ(frontend.errors,
              QStringList{QStringLiteral(
                  "Image size is too large - Maximum 131000 bytes\rFile size is 131001 bytes")});
}

TEST_F(BuildWebImageTest, MissingImagePassesForTheLoadToReport) {
    writeFakePacker(program.path(), QStringLiteral("exit 1"));
    // The packer fails and writes no image, yet the build succeeds with only a log line: the
    // missing image is left for the load to report.
    EXPECT_TRUE(build());
    EXPECT_TRUE(frontend.errors.isEmpty());
    EXPECT_EQ(frontend.log, QStringList{"MPFS2.exe ended with exit status 1"});
}

// The operands are quoted with '"': a folder name that holds one cannot reach the packer
// whole, so it is refused before the packer runs, with the character named.
TEST_F(BuildWebImageTest, FolderNamesWithADoubleQuoteAreRefusedBeforePacking) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows allows no double quote in a name: such a folder cannot exist";
#endif
    writeFakePacker(program.path(), QStringLiteral("exit 0"));
    // A quote in the middle, alone, and at the end of the name are each refused; errors are
    // cleared per name, so each must give exactly one.
    for (const char *name : {"my \"web\" pages", "\"", "end\""}) {
        SCOPED_TRACE(name);
        const QString folder = source.path() + QLatin1Char('/') + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        frontend.errors.clear();
        EXPECT_FALSE(build(folder, program.path()));
        EXPECT_EQ(frontend.errors, QStringList{QuoteInFolderText()});
        EXPECT_TRUE(QuoteInFolderText().contains(QStringLiteral("\" (double quote)")));
    }
    // Over all three names the packer was never started.
    EXPECT_EQ(starter.calls, 0);
}

// A packer that fails leaves its exit status and the start of its error output in the
// log; the outcome of the build itself is as before (a missing image is reported by the
// load, a valid one is used).
TEST_F(BuildWebImageTest, APackerThatFailsLogsItsStatusAndErrorOutput) {
    SKIP_WITHOUT_SHELL_PACKER();
    const QString image = temp.path() + QStringLiteral("/image.bin");
    writeBytes(image, patternImage(40));
    struct Case {
        const char *name;
        QString body;
        QStringList log;
    };
    QStringList manyLines{QStringLiteral("MPFS2.exe ended with exit status 2")};
    for (int i = 1; i <= kPackerErrorLines; ++i)
        manyLines << QStringLiteral("line %1").arg(i);
    const Case cases[] = {
        {"success says nothing, whatever it writes", "echo chatter >&2; exit 0", {}},
        {"exit status and error lines",
         "printf 'MPFS2: cannot read folder\\r\\n\\nsecond line\\n' >&2; exit 3",
         {"MPFS2.exe ended with exit status 3", "MPFS2: cannot read folder", "second line"}},
        {"ended by a signal", "kill -9 $$", {"MPFS2.exe was ended by signal 9"}},
        {"only the first lines",
         "i=1; while [ $i -le 500 ]; do echo line $i >&2; i=$((i+1)); done; exit 2", manyLines},
        {"a flood of output neither blocks nor grows the log",
         "head -c 1000000 /dev/zero | tr '\\0' x >&2; exit 4",
         {"MPFS2.exe ended with exit status 4", QString(ProcessOutcome::kErrorOutputLimit, 'x')}},
        {"a valid image still counts",
         copyingPackerBody(image, 1),
         {"MPFS2.exe ended with exit status 1"}},
    };
    // In the second case, the carriage return and the empty line are dropped, so three printed
    // lines become two log lines after the status.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own packer and starts with an empty log and no image, so neither an
        // earlier case's output nor its image can be counted.
        writeFakePacker(program.path(), c.body);
        frontend.log.clear();
        QFile::remove(ImageFileName(tempFolder()));
        // Every case builds successfully and shows no error: a failing packer only adds to the
        // log.
        EXPECT_TRUE(build());
        EXPECT_TRUE(frontend.errors.isEmpty());
        EXPECT_EQ(frontend.log, c.log);
    }
    // Only the last case copies the image, so after the loop the 40-byte image remains from it.
    EXPECT_EQ(QFileInfo(ImageFileName(tempFolder())).size(), 40);
}

// The packer's own rules say what a page is; a folder with none would give an image that
// wipes the module's pages, so it is refused before the packer runs.
TEST_F(BuildWebImageTest, AFolderWithNoPagesIsRefusedBeforePacking) {
    writeFakePacker(program.path(), QStringLiteral("exit 0"));
    struct Case {
        const char *name;
        std::function<void(const QDir &)> fill;
        bool pages;
    };
    // Broken links, a link to a folder and a fifo do not count as pages; an empty file nested two
    // folders down does, and so does a link to a page.
    const Case cases[] = {
        {"nothing", [](const QDir &) {}, false},
        {"only folders", [](const QDir &d) { d.mkpath("a/b/c"); }, false},
#ifndef _WIN32 // links and fifos of POSIX systems (Windows makes a shortcut file of a link)
        {"a broken link", [](const QDir &d) { QFile::link(d.filePath("gone"), d.filePath("l")); },
         false},
        // The packer does not enter folders reached through a link.
        {"a link to a folder of pages",
         [this](const QDir &d) { QFile::link(source.path(), d.filePath("linked")); }, false},
        {"a fifo", [](const QDir &d) { mkfifo(qPrintable(d.filePath("pipe")), 0600); }, false},
#endif
        {"an empty file deep down",
         [](const QDir &d) {
             d.mkpath("a/b");
             QFile(d.filePath("a/b/empty.htm")).open(QIODevice::WriteOnly);
         },
         true},
        {"a link to a page", [this](const QDir &d) {
             QFile::link(source.filePath("index.htm"), d.filePath("page.htm"));
         }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, with the error list and the start count reset, so each case is
        // judged alone.
        QTemporaryDir folder;
        c.fill(QDir(folder.path()));
        frontend.errors.clear();
        starter.calls = 0;
        const WebImageBuildResult result = build(folder.path(), program.path());
        EXPECT_EQ(bool(result), c.pages);
        EXPECT_EQ(result.failure,
                  c.pages ? WebImageBuildFailure::None : WebImageBuildFailure::FolderEmpty);
        EXPECT_EQ(frontend.errors, c.pages ? QStringList() : QStringList{"Source Directory is empty"});
        // A folder with no page never starts the packer; a folder with one starts it exactly once.
        EXPECT_EQ(starter.calls, c.pages ? 1 : 0);
    }
}

TEST_F(BuildWebImageTest, EachFailureIsTyped) {
    EXPECT_EQ(build(source.path() + "/nope", program.path()).failure,
              WebImageBuildFailure::FolderMissing);
    // The fixture's program folder holds no packer yet, so the start fails.
    EXPECT_EQ(build().failure, WebImageBuildFailure::PackerNotStarted);
#ifndef _WIN32 // Windows allows no double quote in a name
    const QString quoted = source.path() + QStringLiteral("/a\"b");
    ASSERT_TRUE(makePageFolder(quoted));
    EXPECT_EQ(build(quoted, program.path()).failure, WebImageBuildFailure::QuoteInFolderName);
#endif
    const QString image = temp.path() + QStringLiteral("/image.bin");
    writeBytes(image, patternImage(kMaxImageSize + 1));
    writeFakePacker(program.path(), copyingPackerBody(image));
    // An image one byte over the limit is the last failure checked, reached only after the packer
    // has run.
    EXPECT_EQ(build().failure, WebImageBuildFailure::ImageTooLarge);
}
