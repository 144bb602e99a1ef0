// The plain-file rule in Windows terms: a name Windows turns into a device (CON, NUL,
// COM1, LPT1 ..., with any extension) or a path in the device namespace is neither read
// nor replaced; reading CON would wait for the console, writing NUL would lose the data
// while the save reports success.
#ifdef _WIN32
#include "persist/PersistTestSupport.h"
#include "base/RegularFile.h"
#include "persist/ParamFile.h"
#include "persist/SettingsFile.h"
#include "app/SettingsFileCommands.h"
#include "support/RecordingFrontend.h"
#include "support/ScriptedDialogs.h"
#include "webimage/WebImage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace talvorn;
using namespace talvorn::test;

namespace {

const char *const kDeviceNames[] = {
    "CON", "con.dat", "NUL", "nul.txt", "Nul .dat", "AUX", "PRN.bin", "COM1", "com9.dat",
    "LPT1", "lpt3.sta", "CONIN$", "CONOUT$", "COM\xC2\xB9.dat"};

// Runs `action` on another thread and says whether it ended within a few seconds; a read
// of a console device would not.
bool endsSoon(std::function<bool()> action, bool &result) {
    auto future = std::async(std::launch::async, std::move(action));
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Left running: the test fails, and the process ends with it.
        new auto(std::move(future));
        return false;
    }
    result = future.get();
    return true;
}

} // namespace

TEST(PlainFilesWindows, DeviceNamesAreNeitherReadNorReplaced) {
    QTemporaryDir folder;
    for (const char *name : kDeviceNames) {
        const QString path = folder.filePath(QString::fromUtf8(name));
        SCOPED_TRACE(path.toStdString());
        bool opened = true;
        ASSERT_TRUE(endsSoon(
            [path] {
                QFile file(path);
                return OpenRegularFileForReading(file);
            },
            opened));
        EXPECT_FALSE(opened);
        EXPECT_FALSE(MayReplaceWithRegularFile(path));

        // The utility's own readers and writers, through the same rule.
        SettingsRecordBytes record{};
        EXPECT_EQ(ReadSettingsFile(path, record), SettingsFileLoad::CannotRead);
        RecordingFrontend frontend;
        WebImage image;
        EXPECT_FALSE(LoadWebImage(path, image, frontend));

        ScriptedDialogs dialogs;
        RecordingFrontend saveFrontend;
        ConfigSnapshot snapshot;
        dialogs.fileNames.push_back(path);
        EXPECT_NE(SaveSettingsFile(dialogs, saveFrontend, SettingsRecordBytes{}, snapshot),
                  SaveOutcome::Saved);
        EXPECT_TRUE(saveFrontend.errors.value(0).startsWith(
            "Cannot save file.\nOnly a plain file can be replaced"))
            << saveFrontend.errors.join('|').toStdString();
    }
    EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "nothing was created";
}

TEST(PlainFilesWindows, DeviceNamespacePathsAndFoldersAreRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub.dat"));
    const QString paths[] = {
        QStringLiteral("\\\\.\\C:"), QStringLiteral("\\\\.\\PhysicalDrive0"),
        QStringLiteral("\\\\.\\pipe\\talvorn"), QStringLiteral("\\\\?\\GLOBALROOT\\Device\\Null"),
        folder.filePath("sub.dat")};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        EXPECT_FALSE(OpenRegularFileForReading(file));
        EXPECT_FALSE(MayReplaceWithRegularFile(path));
    }
}

TEST(PlainFilesWindows, PlainFilesWhateverTheirNameOrPathForm) {
    QTemporaryDir folder;
    // Names that only begin like a device, and the long-path and share forms.
    const char *const names[] = {"CONsole.dat", "nullable.sta", "COM10.dat", "LPT.bin", "a b.dat"};
    for (const char *name : names) {
        const QString path = folder.filePath(QString::fromUtf8(name));
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(MayReplaceWithRegularFile(path)) << "nothing there yet";
        writeAll(path, "data");
        QFile file(path);
        ASSERT_TRUE(OpenRegularFileForReading(file));
        EXPECT_EQ(file.readAll(), QByteArray("data"));
        EXPECT_TRUE(MayReplaceWithRegularFile(path));
    }
    const QString longForm =
        QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(folder.filePath("a b.dat"));
    QFile file(longForm);
    EXPECT_TRUE(OpenRegularFileForReading(file));
}

// The parameter file below a profile: written, read back, and refused where its name is
// taken by a folder.
TEST(PlainFilesWindows, ParameterFileIsAPlainFileBelowTheProfile) {
    QTemporaryDir profile;
    ASSERT_TRUE(WriteParamFile(profile.path(), {QStringLiteral("C:\\Web Pages")}));
    EXPECT_EQ(QDir::toNativeSeparators(ParamFilePath(profile.path())),
              QDir::toNativeSeparators(profile.path()) +
                  QStringLiteral("\\AppData\\Local\\TALVORN\\QuorvexParam.sta"));
    EXPECT_EQ(ReadParamFile(profile.path()), QStringList{QStringLiteral("C:\\Web Pages")});

    QTemporaryDir other;
    QDir(other.path()).mkpath("AppData/Local/TALVORN/QuorvexParam.sta");
    EXPECT_TRUE(ReadParamFile(other.path()).isEmpty());
    EXPECT_FALSE(WriteParamFile(other.path(), {QStringLiteral("x")}));
    EXPECT_TRUE(QFileInfo(ParamFilePath(other.path())).isDir());
}

#endif // _WIN32
