// The one writer every saved file goes through: each stage's failure is reported with the
// system's words, the temporary file goes, and the old file stays byte for byte. The
// stages are failed on demand (the seam) and by real file systems (a full and a read-only
// tmpfs).
#include "base/AtomicFileWrite.h"
#include "persist/ParamFile.h"
#include "persist/SettingsFile.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string_view>

using namespace talvorn;
using namespace talvorn::test;

namespace {

const QByteArray kOld = QByteArray(168, 'o');
const QByteArray kNew = QByteArray(20000, 'n'); // larger than a stream's buffer

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool put(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

QStringList namesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

struct HookReset {
    ~HookReset() { SetFileWriteFaultHookForTesting({}); }
};

} // namespace

// Each stage failed in turn: the reason names the stage and the system's words, the old file
// is untouched and nothing is left beside it. A folder that vanishes before the rename is
// the real thing, not an injected errno.
TEST(AtomicFileWrite, EveryStageFailureKeepsTheOldFile) {
    struct Case {
        const char *name;
        FileWriteStage stage;
        int error; // 0: the hook removes the folder instead
        const char *reason;
    };
    const Case cases[] = {
        {"create", FileWriteStage::Create, ENOSPC, "The file could not be created: "},
        {"write", FileWriteStage::Write, ENOSPC, "The file could not be written: "},
        {"sync", FileWriteStage::Sync, EIO, "The file could not be written to the disk: "},
        {"close", FileWriteStage::Close, EIO, "The file could not be closed: "},
        {"rename", FileWriteStage::Rename, EXDEV, "The file could not be written in place: "},
        {"the folder vanishes before the rename", FileWriteStage::Rename, 0,
         "The file could not be written in place: "},
    };
    const HookReset reset;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString folder = root.filePath("data");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/setup.dat";
        ASSERT_TRUE(put(path, kOld));
        QString moved;
        SetFileWriteFaultHookForTesting([&](FileWriteStage stage) {
            if (stage != c.stage)
                return 0;
            if (c.error)
                return c.error;
            // Another program moves the folder away, the new file in it.
            moved = root.filePath("moved");
            EXPECT_TRUE(QDir().rename(folder, moved));
            return 0;
        });
        const FileWriteResult result = WriteFileAtomically(path, kNew);
        SetFileWriteFaultHookForTesting({});

        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.reason.startsWith(c.reason)) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.endsWith("Any earlier file of that name is unchanged."))
            << result.reason.toStdString();
        if (c.error) {
            EXPECT_TRUE(result.reason.contains(QString::fromLocal8Bit(std::strerror(c.error))))
                << result.reason.toStdString();
            EXPECT_EQ(contents(path), kOld);
            EXPECT_EQ(namesIn(folder), QStringList{"setup.dat"}) << "no temporary file is left";
        } else {
            EXPECT_EQ(contents(moved + "/setup.dat"), kOld);
#ifndef _WIN32
            // Removed through its folder's descriptor. (On Windows through a handle on the
            // file, which Wine follows by the name it was opened with, so not here.)
            EXPECT_EQ(namesIn(moved), QStringList{"setup.dat"}) << "no temporary file is left";
#endif
        }
    }
}

// After the rename the file is in place: only its folder's entry may have missed the disk,
// and the message says the file was written.
TEST(AtomicFileWrite, FolderSyncFailureSaysTheFileWasWritten) {
    const HookReset reset;
    QTemporaryDir folder;
    const QString path = folder.filePath("setup.dat");
    SetFileWriteFaultHookForTesting(
        [](FileWriteStage stage) { return stage == FileWriteStage::SyncFolder ? EIO : 0; });
    const FileWriteResult result = WriteFileAtomically(path, kNew);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.startsWith("The file was written, but its folder")) << result.reason.toStdString();
    EXPECT_EQ(contents(path), kNew);
}

#ifdef _WIN32
// The \\?\ form of a path, as scripts give long paths: saved, and saved over, like any other.
TEST(AtomicFileWrite, TakesTheExtendedLengthFormOfAPath) {
    QTemporaryDir folder;
    const QString plain = folder.filePath("out dir/a b.dat");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(plain).path()));
    const QString extended = QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(plain);
    for (const QByteArray &bytes : {kOld, kNew}) {
        const FileWriteResult result = WriteFileAtomically(extended, bytes);
        ASSERT_TRUE(result.ok) << result.reason.toStdString();
        EXPECT_EQ(contents(plain), bytes);
    }
    EXPECT_EQ(namesIn(QFileInfo(plain).path()), QStringList{"a b.dat"});
}
#endif

#ifndef _WIN32
// A save keeps what the old file had that is not its bytes: its permissions, and a link
// stays a link to the file it named.
TEST(AtomicFileWrite, KeepsPermissionsAndLinks) {
    QTemporaryDir folder;
    const QString target = folder.filePath("real.dat");
    ASSERT_TRUE(put(target, kOld));
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup));
    const QString link = folder.filePath("link.dat");
    ASSERT_TRUE(QFile::link(target, link));

    const FileWriteResult result = WriteFileAtomically(link, kNew);
    ASSERT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(target), kNew);
    EXPECT_EQ(QFileInfo(target).permissions() & QFileDevice::Permissions(0x7077),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(namesIn(folder.path()), (QStringList{"link.dat", "real.dat"}));
}
#endif

// The kernel's own faults: a file system filled to its last byte, then one mounted
// read-only. Every writer of the core (the data file, the parameter file, the writer
// itself with a file larger than a stream's buffer) fails with the system's reason and
// leaves the old file as it was; the check a command makes before it starts fails too.
TEST(AtomicFileWrite, RealFullAndReadOnlyFileSystems) {
    struct Writer {
        const char *name;
        QString file; // below the file system's folder
        std::function<FileWriteResult(const QString &folder)> write;
    };
    const Writer writers[] = {
        {"data file", "setup.dat",
         [](const QString &folder) {
             SettingsRecordBytes record{};
             record.fill(0x5A);
             return WriteSettingsFile(folder + "/setup.dat", record);
         }},
        // The window closes whatever becomes of it, so it says only whether it was saved.
        {"parameter file", "AppData/Local/TALVORN/QuorvexParam.sta",
         [](const QString &folder) {
             const bool saved =
                 WriteParamFile(folder, {QStringLiteral("/srv/a/much/longer/folder/name")});
             return FileWriteResult{saved, saved ? QString() : QStringLiteral("(not saved)")};
         }},
        {"a large file", "large.bin",
         [](const QString &folder) { return WriteFileAtomically(folder + "/large.bin", kNew); }},
        {"the check before a command", "setup.dat",
         [](const QString &folder) { return CheckFileCanBeReplaced(folder + "/setup.dat"); }},
    };
    for (const Writer &writer : writers) {
        for (const FileSystemFault &fault : kFileSystemFaults) {
            SCOPED_TRACE(std::string(writer.name) + ", " + fault.name);
            // A full disk still takes a new empty file, so the check cannot see it coming; the
            // save itself then fails and says so.
            if (std::string_view(writer.name) == "the check before a command" &&
                std::string_view(fault.name) == "full")
                continue;
            SmallFileSystem fs;
            TALVORN_NEEDS_MOUNT(fs);
            const QString path = fs.filePath(writer.file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(put(path, kOld));
            const QStringList before = fs.names();
            ASSERT_TRUE(fault.make(fs));

            const FileWriteResult result = writer.write(fs.path());
            EXPECT_FALSE(result.ok);
            if (result.reason != QLatin1String("(not saved)"))
                EXPECT_TRUE(result.reason.contains(fault.reason)) << result.reason.toStdString();
            EXPECT_EQ(contents(path), kOld);
            EXPECT_EQ(fs.names(), before) << "no temporary file is left";
        }
    }
}
