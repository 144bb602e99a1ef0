// The utility's files are plain files. Anything else at their path is refused: a read
// never blocks on a pipe, and a save never replaces a device node, a pipe or a folder
// (as root, following a link, it once replaced a device node with a plain file).
// Windows has rules of its own: tests/app/PlainFileWindowsTest.cpp; the window and its
// save command: tests/app/PlainFileWindowTest.cpp.
#ifndef _WIN32
#include "PersistTestSupport.h"
#include "persist/ParamFile.h"
#include "persist/SettingsFile.h"
#include "support/PlainFiles.h"
#include "support/RecordingFrontend.h"
#include "webimage/WebImage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The three files the utility reads, each refusing what is not a plain file.
struct Reader {
    const char *name;
    std::function<QString(const QString &profile)> path;
    std::function<bool(const QString &profile, const QString &path)> refuses;
};

const Reader kReaders[] = {
    {"parameter file",
     [](const QString &profile) {
         QDir(profile).mkpath("AppData/Local/TALVORN");
         return ParamFilePath(profile);
     },
     [](const QString &profile, const QString &) { return ReadParamFile(profile).isEmpty(); }},
    {"data file", [](const QString &profile) { return profile + "/setup.dat"; },
     [](const QString &, const QString &path) {
         SettingsRecordBytes record{};
         return ReadSettingsFile(path, record) == SettingsFileLoad::CannotRead;
     }},
    {"page image", [](const QString &profile) { return profile + "/Pages.bin"; },
     [](const QString &, const QString &path) {
         RecordingFrontend frontend;
         WebImage image;
         return !LoadWebImage(path, image, frontend) &&
                frontend.errors == QStringList{"Cannot open file\nError 3"};
     }},
};

} // namespace

TEST(PlainFiles, ReadersRefuseWhatIsNotAPlainFileWithoutBlocking) {
    for (const Reader &reader : kReaders) {
        for (const Stranger &stranger : kStrangers) {
            SCOPED_TRACE(std::string(reader.name) + " is " + stranger.name);
            QTemporaryDir profile, scratch;
            const QString path = reader.path(profile.path());
            if (!stranger.make(path, scratch.path())) {
                ADD_FAILURE() << "cannot make it";
                continue;
            }
            bool refused = false;
            EXPECT_TRUE(
                runsWithoutBlocking(path, [&] { refused = reader.refuses(profile.path(), path); }));
            EXPECT_TRUE(refused);
        }
        // A link to a plain file is the file.
        SCOPED_TRACE(std::string(reader.name) + " is a link to a plain file");
        QTemporaryDir profile, scratch;
        const QString path = reader.path(profile.path());
        writeAll(scratch.filePath("plain"), "x");
        ASSERT_TRUE(QFile::link(scratch.filePath("plain"), path));
        EXPECT_FALSE(reader.refuses(profile.path(), path));
    }
}

TEST(PlainFiles, WritersReplaceOnlyAPlainFileOrNothing) {
    struct Writer {
        const char *name;
        std::function<QString(const QString &profile)> path;
        std::function<bool(const QString &profile, const QString &path)> write;
    };
    const Writer writers[] = {
        {"parameter file",
         [](const QString &profile) {
             QDir(profile).mkpath("AppData/Local/TALVORN");
             return ParamFilePath(profile);
         },
         [](const QString &profile, const QString &) {
             return WriteParamFile(profile, {"/srv/web"});
         }},
        {"data file", [](const QString &profile) { return profile + "/setup.dat"; },
         [](const QString &, const QString &path) {
             const FileWriteResult result = WriteSettingsFile(path, SettingsRecordBytes{});
             // A refusal is a failed write like any other, and says why.
             EXPECT_EQ(result.ok, result.reason.isEmpty());
             if (!result.ok)
                 EXPECT_TRUE(result.reason.startsWith("Only a plain file can be replaced"))
                     << result.reason.toStdString();
             return result.ok;
         }},
    };
    for (const Writer &writer : writers) {
        for (const Stranger &stranger : kStrangers) {
            SCOPED_TRACE(std::string(writer.name) + " is " + stranger.name);
            QTemporaryDir profile, scratch;
            const QString path = writer.path(profile.path());
            if (!stranger.make(path, scratch.path())) {
                if (std::string_view(stranger.name) == "a link to a device node")
                    continue; // root without mknod: no node that is safe to aim at
                ADD_FAILURE() << "cannot make it";
                continue;
            }
            const bool link = isLink(path);
            bool written = true;
            EXPECT_TRUE(
                runsWithoutBlocking(path, [&] { written = writer.write(profile.path(), path); }));
            EXPECT_FALSE(written);
            EXPECT_EQ(kindOf(path), stranger.kind) << "what was there survives";
            EXPECT_EQ(isLink(path), link);
        }
        SCOPED_TRACE(std::string(writer.name) + ": nothing, a plain file, a link to one");
        QTemporaryDir profile, scratch;
        const QString path = writer.path(profile.path());
        EXPECT_TRUE(writer.write(profile.path(), path));
        EXPECT_TRUE(writer.write(profile.path(), path));
        ASSERT_TRUE(QFile::rename(path, scratch.filePath("target")));
        ASSERT_TRUE(QFile::link(scratch.filePath("target"), path));
        EXPECT_TRUE(writer.write(profile.path(), path));
        EXPECT_EQ(kindOf(path), 'f');
    }
}

#endif // _WIN32
