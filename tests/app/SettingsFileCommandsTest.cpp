/*
 * Tests the Save File and Load File commands against real files in a temporary folder.
 * ScriptedDialogs answers each file dialog with a queued name or a cancel, RecordingFrontend keeps
 * the log lines and error boxes, and a ConfigSnapshot holds the bytes last saved or loaded.
 * Records come from a seeded generator, so one seed always gives the same bytes, and fileBytes
 * encodes a record to give what a save should write. The last two tests compare ReadSettingsFile's
 * bounded read of a file with DecodeSettingsFile run on the same bytes.
 */
#include "persist/PersistTestSupport.h"
#include "app/SettingsFileCommands.h"
#include "persist/SettingsFile.h"
#include "support/RecordingFrontend.h"
#include "support/ScriptedDialogs.h"
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Tests pick separate seeds for the record, the snapshot and file contents, so a value that was
// not replaced can be told apart from one that was.
SettingsRecordBytes randomRecord(unsigned seed) {
    std::mt19937 random(seed);
    SettingsRecordBytes record;
    for (auto &b : record)
        b = static_cast<std::uint8_t>(random());
    return record;
}

// Copies the encoded file into a QByteArray so it can be compared with readAll.
QByteArray fileBytes(const SettingsRecordBytes &record) {
    const SettingsFileBytes file = EncodeSettingsFile(record);
    return QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
}

// save and load push the name onto the dialog's queue first, so the next dialog answers with it;
// std::nullopt stands for Cancel.
struct Commands {
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    RecordingFrontend frontend;
    SettingsRecordBytes record = randomRecord(1);
    ConfigSnapshot snapshot;

    QString path(const QString &name) const { return dir.filePath(name); }
    SaveOutcome save(std::optional<QString> name) {
        dialogs.fileNames.push_back(std::move(name));
        return SaveSettingsFile(dialogs, frontend, record, snapshot);
    }
    bool load(std::optional<QString> name) {
        dialogs.fileNames.push_back(std::move(name));
        // The callback marks where the window is refreshed: the first test expects it before "File
        // Loaded:" in the events.
        return LoadSettingsFile(dialogs, frontend, record, snapshot,
                                [this] { frontend.events << QStringLiteral("config"); });
    }
};

} // namespace

TEST(SettingsFileCommands, SaveThenLoadRestoresEveryByteAndTakesTheSnapshotEachTime) {
    Commands c;
    const SettingsRecordBytes saved = c.record;
    const QString name = c.path("setup.dat");
    ASSERT_EQ(c.save(name), SaveOutcome::Saved);
    EXPECT_EQ(c.dialogs.lastFilter, "Data Files (*.dat);;All Files (*)");
    EXPECT_EQ(c.dialogs.lastSuffix, "dat");
    // A successful save takes the snapshot of the saved bytes.
    EXPECT_FALSE(c.snapshot.differsFrom(saved));
    EXPECT_EQ(c.frontend.events, QStringList({"log:File Saved:", "log:" + name}));
    EXPECT_EQ(readAll(name), fileBytes(saved));

    // Record and snapshot are both changed, so the load must replace both to pass.
    c.record = randomRecord(2);
    c.snapshot.take(randomRecord(3));
    c.frontend.events.clear();
    ASSERT_TRUE(c.load(name));
    EXPECT_EQ(c.dialogs.lastFilter, "Data Files (*.dat);;All Files (*)");
    EXPECT_EQ(c.record, saved);
    EXPECT_FALSE(c.snapshot.differsFrom(saved));
    EXPECT_EQ(c.frontend.events, QStringList({"config", "log:File Loaded:", "log:" + name}));
    EXPECT_TRUE(c.dialogs.errors.isEmpty());
}

// A file cut short loads (its missing bytes keep what the window showed) and says so.
TEST(SettingsFileCommands, AShortFileLoadsAndTheLogSaysItWasIncomplete) {
    Commands c;
    const QString name = c.path("full.dat");
    ASSERT_EQ(c.save(name), SaveOutcome::Saved);
    const QByteArray whole = readAll(name);
    // The log counts the file's bytes past the first 36: a 37-byte file reports 1 record byte, a
    // 100-byte file reports 64.
    for (const int size : {37, 100}) {
        SCOPED_TRACE(size);
        const QString cut = c.path(QStringLiteral("cut%1.dat").arg(size));
        writeAll(cut, whole.left(size));
        c.frontend.events.clear();
        ASSERT_TRUE(c.load(cut));
        EXPECT_EQ(c.frontend.events.last(),
                  QStringLiteral("log:The data file holds only %1 of the record's 132 bytes; the "
                                 "rest keep the values shown before")
                      .arg(size - 36));
    }
}

TEST(SettingsFileCommands, SaveReplacesAnExistingFileWhole) {
    Commands c;
    const QString name = c.path("old.dat");
    // 500 bytes is longer than an encoded file; equality afterwards shows no tail of the old
    // content remains.
    writeAll(name, QByteArray(500, 'x'));
    ASSERT_EQ(c.save(name), SaveOutcome::Saved);
    EXPECT_EQ(readAll(name), fileBytes(c.record));
}

TEST(SettingsFileCommands, CancelledDialogsDoNothing) {
    Commands c;
    const SettingsRecordBytes record = c.record;
    // The snapshot differs from the record, so the check below proves cancelling left it alone.
    c.snapshot.take(randomRecord(9));
    EXPECT_EQ(c.save(std::nullopt), SaveOutcome::Cancelled);
    EXPECT_FALSE(c.load(std::nullopt));
    EXPECT_EQ(c.record, record);
    EXPECT_TRUE(c.snapshot.differsFrom(record));
    EXPECT_TRUE(c.frontend.events.isEmpty());
    // An empty folder shows a cancelled save created no file.
    EXPECT_TRUE(QDir(c.dir.path()).isEmpty());
}

TEST(SettingsFileCommands, RefusedOrUnreadableFilesAreReportedAndChangeNothing) {
    struct Case {
        const char *name;
        QByteArray content; // written to the chosen file; null: no file at all
        QStringList events;
    };
    QByteArray later = fileBytes(randomRecord(5));
    // Byte 0 set to 3 is expected to give the later-format refusal.
    later[0] = 3;
    QByteArray wrongCase = fileBytes(randomRecord(5));
    // Seven bytes from offset 4 become "Talvorn", which the case expects to be refused as
    // incompatible.
    wrongCase.replace(4, 7, "Talvorn");
    const QString missing = "error:Error Opening File.";
    const Case cases[] = {
        {"later format", later, {"error:The file uses a later data format.\r\nCannot load"}},
        {"tag in other letter case", wrongCase, {"error:Incompatible data file."}},
        {"empty file", QByteArray(""), {"error:Incompatible data file."}},
        {"no such file", QByteArray(), {missing, "log:File Error:", "log:<name>"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Commands c;
        const QString name = c.path("in.dat");
        if (!k.content.isNull())
            writeAll(name, k.content);
        const SettingsRecordBytes record = c.record;
        const SettingsRecordBytes snapshot = randomRecord(6);
        c.snapshot.take(snapshot);
        EXPECT_FALSE(c.load(name));
        QStringList events = k.events;
        // The expected lines name the file only at run time, so the placeholder is filled in here.
        events.replaceInStrings("<name>", name);
        EXPECT_EQ(c.frontend.events, events);
        EXPECT_EQ(c.record, record);
        // A refused load leaves the snapshot as it was, as well as the record.
        EXPECT_EQ(c.snapshot.bytes(), snapshot);
    }
}

TEST(SettingsFileCommands, AFolderChosenAsTheFileToLoadCannotBeOpened) {
    Commands c;
    // A folder with a .dat name, which the load is expected to fail to open as a file.
    ASSERT_TRUE(QDir(c.dir.path()).mkdir("folder.dat"));
    const SettingsRecordBytes record = c.record;
    EXPECT_FALSE(c.load(c.path("folder.dat")));
    EXPECT_EQ(c.frontend.errors, QStringList{"Error Opening File."});
    EXPECT_EQ(c.frontend.log, QStringList({"File Error:", c.path("folder.dat")}));
    EXPECT_EQ(c.record, record);
}

// A save that cannot create its file says so and why, logs the failure instead of
// "File Saved:", keeps the snapshot, and leaves the folder as it was.
TEST(SettingsFileCommands, ASaveThatCannotCreateItsFileIsReportedAsFailed) {
    struct Case {
        const char *name;
        QString file;
        // Runs before the folder listing is taken, so whatever it creates counts as the folder's
        // state before the save.
        std::function<void(const QString &)> prepare;
        const char *reason;
    };
    const Case cases[] = {
        {"its folder is missing", "missing/setup.dat", [](const QString &) {},
         "The file could not be created"},
        {"a folder stands in its place", "setup.dat",
         [](const QString &path) { ASSERT_TRUE(QDir().mkdir(path)); },
         "Only a plain file can be replaced"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Commands c;
        const QString name = c.path(k.file);
        k.prepare(name);
        // Listing again after the failed save shows that it created or removed nothing.
        const QStringList before =
            QDir(c.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const SettingsRecordBytes snapshot = randomRecord(7);
        c.snapshot.take(snapshot);

        EXPECT_EQ(c.save(name), SaveOutcome::Failed);
        ASSERT_EQ(c.frontend.errors.size(), 1);
        // The box is "Cannot save file." then one reason line; the reason may go on past the
        // case's expected opening.
        const QStringList lines = c.frontend.errors.front().split('\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], "Cannot save file.");
        EXPECT_TRUE(lines[1].startsWith(k.reason)) << lines[1].toStdString();
        EXPECT_EQ(c.frontend.log, QStringList({"File Error:", name}));
        EXPECT_EQ(c.snapshot.bytes(), snapshot);
        EXPECT_EQ(QDir(c.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
}

// The new content goes to a temporary file that is then renamed over the old one. A
// name at the file system's length limit leaves no room for the temporary name, so the
// save fails late, after the old file was found: it must still be whole afterwards.
TEST(SettingsFileCommands, AFailedSaveLeavesTheOldFileWhole) {
    Commands c;
    // 251 characters plus ".dat" makes a 255-character name.
    const QString name = c.path(QString(251, 'n') + ".dat");
    const QByteArray old = fileBytes(randomRecord(8));
    {
        QFile file(name);
        // Where such a name cannot be created there is nothing to test, so the test is skipped
        // rather than failed.
        if (!file.open(QIODevice::WriteOnly))
            GTEST_SKIP() << "this file system does not take 255-character names";
        file.write(old);
    }
    EXPECT_EQ(c.save(name), SaveOutcome::Failed);
    EXPECT_EQ(readAll(name), old);
    EXPECT_EQ(c.frontend.log, QStringList({"File Error:", name}));
    ASSERT_EQ(c.frontend.errors.size(), 1);
    EXPECT_TRUE(c.frontend.errors.front().startsWith("Cannot save file.\n"));
    // Only the old file is left: no temporary file survives the failure.
    EXPECT_EQ(QDir(c.dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

// Save File onto a real disk that is full to the last byte, or read-only: the box says
// why in the system's words, the log says "File Error:" and never "File Saved:", and the
// file saved before is still there byte for byte.
TEST(SettingsFileCommands, SaveOnAFullOrReadOnlyDiskKeepsTheOldFile) {
    for (const FileSystemFault &fault : kFileSystemFaults) {
        SCOPED_TRACE(fault.name);
        SmallFileSystem fs;
        TALVORN_NEEDS_MOUNT(fs);
        const QString name = fs.filePath("old.dat");
        const QByteArray old = fileBytes(randomRecord(21));
        writeAll(name, old);
        // The fault is made after the old file is written, so that file is on the disk before it
        // fills or turns read-only.
        ASSERT_TRUE(fault.make(fs));
        Commands c;
        const SettingsRecordBytes snapshot = randomRecord(22);
        c.snapshot.take(snapshot);

        EXPECT_EQ(c.save(name), SaveOutcome::Failed);
        ASSERT_EQ(c.frontend.errors.size(), 1);
        const QString box = c.frontend.errors.front();
        EXPECT_TRUE(box.startsWith(QStringLiteral("Cannot save file.\nThe file could not be ")))
            << box.toStdString();
        EXPECT_TRUE(box.contains(fault.reason)) << box.toStdString();
        EXPECT_EQ(c.frontend.log, QStringList({"File Error:", name}));
        EXPECT_EQ(c.snapshot.bytes(), snapshot);
        EXPECT_EQ(readAll(name), old);
        // The disk holds only the old file afterwards, with no temporary file.
        EXPECT_EQ(fs.names(), QStringList{"old.dat"});
    }
}

TEST(SettingsFile, ReadsNoMoreThanOneFileWorthOfABigFile) {
    QTemporaryDir dir;
    const SettingsRecordBytes inFile = randomRecord(11);
    QByteArray bytes = fileBytes(inFile);
    // Four MiB of 0xEE follow one whole encoded file; the equal record below shows the extra bytes
    // are never decoded.
    bytes += QByteArray(4 * 1024 * 1024, '\xEE');
    writeAll(dir.filePath("big.dat"), bytes);
    SettingsRecordBytes record{};
    EXPECT_EQ(ReadSettingsFile(dir.filePath("big.dat"), record), SettingsFileLoad::Loaded);
    EXPECT_EQ(record, inFile);
}

// The file layer hands the codec exactly what the file holds, up to one file's worth.
TEST(SettingsFile, RandomFilesOnDiskLoadAsTheirBytesDecode) {
    QTemporaryDir dir;
    std::mt19937 random(77);
    const QString path = dir.filePath("r.dat");
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes = fileBytes(randomRecord(round));
        // Sizes run from 0 to 299 bytes; growing pads with one random byte value repeated.
        bytes.resize(qsizetype(random() % 300), char(random()));
        if (round % 3 == 0)
            bytes[qsizetype(random() % std::max<qsizetype>(1, bytes.size()))] ^= 1;
        writeAll(path, bytes);

        // Both records start from the same random bytes, so bytes that neither call writes are
        // compared too.
        SettingsRecordBytes fromFile = randomRecord(1000 + round);
        SettingsRecordBytes fromBytes = fromFile;
        const SettingsFileLoad load = ReadSettingsFile(path, fromFile);
        const auto view = std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                    std::min<std::size_t>(std::size_t(bytes.size()), 168));
        const SettingsFileCheck check = DecodeSettingsFile(view, fromBytes);
        // The file is reported Loaded exactly when the codec accepts the same bytes.
        ASSERT_EQ(load == SettingsFileLoad::Loaded, check == SettingsFileCheck::Accepted);
        ASSERT_EQ(fromFile, fromBytes) << "round " << round;
    }
}
