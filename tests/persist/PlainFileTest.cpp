// The utility's files are plain files. Anything else at their path is refused: a read
// never blocks on a pipe, and a save never replaces a device node, a pipe or a folder
// (as root, following a link, it once replaced a device node with a plain file).
// Windows has rules of its own: PlainFileWindowsTest.cpp.
#ifndef _WIN32
#include "PersistTestSupport.h"
#include "persist/ParamFile.h"
#include "persist/SettingsFile.h"
#include "app/SettingsFileCommands.h"
#include "support/RecordingFrontend.h"
#include "support/WindowFixture.h"
#include "webimage/WebImage.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Runs `action` on this thread. Should it still run after a short while, a writer opens
// `fifo`, which releases an open blocked on it, and the block is reported.
bool runsWithoutBlocking(const QString &fifo, const std::function<void()> &action) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool blocked = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(3), [&] { return finished; }))
            return;
        blocked = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    action();
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    return !blocked;
}

bool makeFifo(const QString &path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// What the path names once links are followed: 'f' plain file, 'p' pipe, 'c' device,
// 'd' folder, '-' nothing.
char kindOf(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return '-';
    if (S_ISREG(status.st_mode))
        return 'f';
    if (S_ISFIFO(status.st_mode))
        return 'p';
    if (S_ISCHR(status.st_mode))
        return 'c';
    return S_ISDIR(status.st_mode) ? 'd' : '?';
}

bool isLink(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A character device to point links at. Root makes its own node (a copy of /dev/null)
// in the test's folder, so a failing save can never touch the machine's /dev; anyone
// else links to /dev/null, which they cannot replace. Empty when neither is safe.
QString deviceNode(const QString &folder) {
    const QString own = folder + QStringLiteral("/null-node");
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        return own;
    if (::geteuid() == 0)
        return {};
    return QStringLiteral("/dev/null");
}

// Something other than a plain file, put at `path`; false when it could not be made.
struct Stranger {
    const char *name;
    char kind; // as kindOf sees it
    std::function<bool(const QString &path, const QString &scratch)> make;
};

const Stranger kStrangers[] = {
    {"a pipe", 'p', [](const QString &path, const QString &) { return makeFifo(path); }},
    {"a link to a pipe", 'p',
     [](const QString &path, const QString &scratch) {
         return makeFifo(scratch + "/pipe") && QFile::link(scratch + "/pipe", path);
     }},
    {"a link to a device node", 'c',
     [](const QString &path, const QString &scratch) {
         const QString node = deviceNode(scratch);
         return !node.isEmpty() && QFile::link(node, path);
     }},
    {"a folder", 'd', [](const QString &path, const QString &) { return QDir().mkdir(path); }},
    {"a link to a folder", 'd',
     [](const QString &path, const QString &scratch) {
         return QDir().mkdir(scratch + "/folder") && QFile::link(scratch + "/folder", path);
     }},
};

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
             ScriptedDialogs dialogs;
             RecordingFrontend frontend;
             ConfigSnapshot snapshot;
             dialogs.fileNames.push_back(path);
             const bool saved = SaveSettingsFile(dialogs, frontend, SettingsRecordBytes{},
                                                 snapshot) == SaveOutcome::Saved;
             // A refusal is a save failure like any other.
             EXPECT_EQ(saved, frontend.errors.isEmpty());
             if (!saved)
                 EXPECT_TRUE(frontend.errors.value(0).startsWith(
                     "Cannot save file.\nOnly a plain file can be replaced"));
             return saved;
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

// In the window: a pipe as the parameter file does not hold up start-up, nor one chosen
// in "Load File" the window; a parameter file that links to a device node is skipped at
// close, silently, and the node survives.
TEST(PlainFiles, TheWindowNeitherBlocksOnAPipeNorReplacesADevice) {
    WindowFixture f;
    QDir(f.profile.path()).mkpath("AppData/Local/TALVORN");
    const QString param = ParamFilePath(f.profile.path());
    ASSERT_TRUE(makeFifo(param));
    EXPECT_TRUE(runsWithoutBlocking(param, [&] { f.create(); }));
    EXPECT_TRUE(f.find<QLineEdit>("SourceDirectoryEdit")->text().isEmpty());

    QTemporaryDir files;
    const QString pipe = files.filePath("chosen.dat");
    ASSERT_TRUE(makeFifo(pipe));
    f.dialogs.fileNames.push_back(pipe);
    EXPECT_TRUE(runsWithoutBlocking(pipe, [&] { f.click("LoadButton"); }));
    EXPECT_EQ(f.dialogs.errors, QStringList{"Error Opening File."});

    const QString node = deviceNode(files.path());
    if (node.isEmpty())
        GTEST_SKIP() << "root without mknod: no device node that is safe to aim at";
    ASSERT_TRUE(QFile::remove(param));
    ASSERT_TRUE(QFile::link(node, param));
    f.form->show();
    f.find<QLineEdit>("SourceDirectoryEdit")->setText("/srv/web");
    f.click("ExitButton");
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_EQ(f.dialogs.errors, QStringList{"Error Opening File."}) << "no word at close";
    EXPECT_EQ(kindOf(param), 'c');
    EXPECT_TRUE(isLink(param));
}

#endif // _WIN32
