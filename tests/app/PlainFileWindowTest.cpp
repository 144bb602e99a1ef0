// The window and its save command keep the plain-file rule: nothing blocks on a pipe, and
// a save never replaces what is not a plain file. The rule itself: tests/persist/PlainFileTest.cpp.
#ifndef _WIN32
#include "app/SettingsFileCommands.h"
#include "persist/ParamFile.h"
#include "support/PlainFiles.h"
#include "support/RecordingFrontend.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

// "Save File" refuses every stranger at the chosen name with the save's error box, and
// what was there survives.
TEST(PlainFiles, TheSaveCommandReplacesOnlyAPlainFile) {
    for (const Stranger &stranger : kStrangers) {
        SCOPED_TRACE(stranger.name);
        QTemporaryDir folder, scratch;
        const QString path = folder.filePath("setup.dat");
        if (!stranger.make(path, scratch.path())) {
            if (std::string_view(stranger.name) == "a link to a device node")
                continue; // root without mknod: no node that is safe to aim at
            ADD_FAILURE() << "cannot make it";
            continue;
        }
        ScriptedDialogs dialogs;
        RecordingFrontend frontend;
        ConfigSnapshot snapshot;
        dialogs.fileNames.push_back(path);
        SaveOutcome outcome = SaveOutcome::Saved;
        EXPECT_TRUE(runsWithoutBlocking(path, [&] {
            outcome = SaveSettingsFile(dialogs, frontend, SettingsRecordBytes{}, snapshot);
        }));
        EXPECT_EQ(outcome, SaveOutcome::Failed);
        ASSERT_EQ(frontend.errors.size(), 1);
        EXPECT_TRUE(
            frontend.errors[0].startsWith("Cannot save file.\nOnly a plain file can be replaced"))
            << frontend.errors[0].toStdString();
        EXPECT_EQ(kindOf(path), stranger.kind) << "what was there survives";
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
