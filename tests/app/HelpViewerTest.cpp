// The Help button: shown only when quorvex.chm is in the program folder and a CHM viewer
// program is found; a click starts the viewer on the help file's full path; closing the
// window ends every viewer it started. Fake viewers are shell scripts that record their
// pid and arguments and then wait. Windows shows help through its HTML Help control
// instead: HelpViewerWindowsTest.cpp.
#ifndef _WIN32

#include "app/HelpViewer.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <optional>

namespace talvorn::test {
namespace {

bool processExists(qint64 pid) { return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH; }

QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class HelpButton : public ::testing::Test {
protected:
    // Declared before the window, which holds a plain pointer to the viewer.
    QTemporaryDir viewerDir; // the only folder the viewer search looks in
    QTemporaryDir recordDir; // what the fake viewers write
    int searches = 0;
    std::unique_ptr<ChmViewerProgram> viewer;
    WindowFixture window;

    void SetUp() override {
        ASSERT_TRUE(viewerDir.isValid() && recordDir.isValid());
        useViewers({QStringLiteral("fake-chm-viewer")});
    }

    void useViewers(const QStringList &names) {
        const ExecutableSearch inViewerDir = searchFolders({viewerDir.path()});
        viewer = std::make_unique<ChmViewerProgram>(names, [this, inViewerDir](const QString &p) {
            ++searches;
            return inViewerDir(p);
        });
        window.platform.helpViewer = viewer.get();
    }

    QString programFolder() const { return window.programDir.path(); }
    QString helpFile() const { return programFolder() + QStringLiteral("/quorvex.chm"); }

    void putHelpFile() {
        QFile file(helpFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ITSF");
    }

    // A viewer that records its pid and arguments, then waits (optionally deaf to SIGTERM).
    QString writeViewer(const QString &folder, const QString &name, bool ignoreTerm = false) {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        EXPECT_FALSE(sleep.isEmpty());
        const QString path = folder + QLatin1Char('/') + name;
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "%1"
                                    "echo $$ >> '%2/pids'\n"
                                    "printf '%s\\n' \"$@\" >> '%2/args'\n"
                                    "exec '%3' 60\n")
                         .arg(ignoreTerm ? QStringLiteral("trap '' TERM\n") : QString(),
                              recordDir.path(), sleep)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner | QFile::ExeUser);
        return path;
    }

    QStringList recordedPids() const { return readLines(recordDir.filePath("pids")); }
    QStringList recordedArgs() const { return readLines(recordDir.filePath("args")); }

    // Each viewer writes its process id, then its arguments (one: the help file): both are
    // waited for, or a busy machine shows the id before the arguments.
    bool waitForViewers(qsizetype count) {
        return test::waitUntil(
            [&] { return recordedPids().size() >= count && recordedArgs().size() >= count; },
            10000);
    }

    bool helpButtonShown() const { return !window.find<QPushButton>("HelpButton")->isHidden(); }
};

TEST_F(HelpButton, HiddenWithoutHelpFileAndNoViewerIsLookedFor) {
    writeViewer(viewerDir.path(), QStringLiteral("fake-chm-viewer"));
    window.create();
    EXPECT_FALSE(helpButtonShown());
    EXPECT_EQ(searches, 0);
}

TEST_F(HelpButton, HiddenWhenNoViewerIsFound) {
    putHelpFile();
    // A viewer of another name is not one of the known ones.
    writeViewer(viewerDir.path(), QStringLiteral("other-viewer"));
    window.create();
    EXPECT_FALSE(helpButtonShown());
    EXPECT_GT(searches, 0);
}

TEST_F(HelpButton, OpensTheHelpFileByFullPathAndClosingTheWindowEndsTheViewers) {
    putHelpFile();
    writeViewer(viewerDir.path(), QStringLiteral("fake-chm-viewer"));
    // The program as started through a roundabout path: the viewer still gets a clean one.
    window.platform.programPath = programFolder() + QStringLiteral("/sub/../talvorn-config");
    window.create();
    ASSERT_TRUE(helpButtonShown());

    window.click("HelpButton");
    window.click("HelpButton"); // a second viewer window; both must go at close
    ASSERT_TRUE(waitForViewers(2));
    const QString expected = QDir::cleanPath(helpFile());
    EXPECT_EQ(recordedArgs(), QStringList({expected, expected}));
    const QStringList pids = recordedPids();
    for (const QString &pid : pids)
        EXPECT_TRUE(processExists(pid.toLongLong())) << "viewer " << pid.toStdString();

    EXPECT_TRUE(window.form->close());
    for (const QString &pid : pids)
        EXPECT_FALSE(processExists(pid.toLongLong())) << "viewer " << pid.toStdString();
    EXPECT_TRUE(window.dialogs.shown.isEmpty());
}

TEST_F(HelpButton, AViewerThatIgnoresTheCloseRequestIsKilledWithoutHangingTheClose) {
    putHelpFile();
    writeViewer(viewerDir.path(), QStringLiteral("fake-chm-viewer"), /*ignoreTerm=*/true);
    window.create();
    window.click("HelpButton");
    ASSERT_TRUE(waitForViewers(1));
    const qint64 pid = recordedPids().constFirst().toLongLong();

    QElapsedTimer closing;
    closing.start();
    EXPECT_TRUE(window.form->close());
    EXPECT_LT(closing.elapsed(), 10000);
    EXPECT_FALSE(processExists(pid));
}

TEST_F(HelpButton, AViewerThatCannotStartIsNotReported) {
    putHelpFile();
    const QString script = writeViewer(viewerDir.path(), QStringLiteral("fake-chm-viewer"));
    window.create();
    ASSERT_TRUE(helpButtonShown());
    QFile::remove(script);

    window.click("HelpButton");
    QTest::qWait(200);
    EXPECT_TRUE(window.dialogs.shown.isEmpty());
    EXPECT_TRUE(window.find<QPlainTextEdit>("LogMemo")->toPlainText().isEmpty());
    EXPECT_TRUE(window.form->close());
}

TEST_F(HelpButton, WithoutAnInjectedViewerAKnownViewerIsFoundOnPath) {
    putHelpFile();
    writeViewer(viewerDir.path(), knownChmViewers().constFirst());
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(viewerDir.path()));
    window.platform.helpViewer = nullptr;
    window.create();
    qputenv("PATH", savedPath);
    ASSERT_TRUE(helpButtonShown());

    window.click("HelpButton");
    ASSERT_TRUE(waitForViewers(1));
    const qint64 pid = recordedPids().constFirst().toLongLong();
    EXPECT_EQ(recordedArgs(), QStringList(QDir::cleanPath(helpFile())));
    EXPECT_TRUE(window.form->close());
    EXPECT_FALSE(processExists(pid));
}

// The look-up alone: the first known viewer the search finds wins.
TEST(ChmViewerLookUp, TakesTheFirstKnownViewerThatIsAnExecutable) {
    QTemporaryDir onPath;
    QTemporaryDir elsewhere;
    auto put = [](const QString &path, bool executable) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    };
    put(onPath.filePath("second"), true);
    put(onPath.filePath("third"), true);
    put(onPath.filePath("plain"), false);
    put(elsewhere.filePath("installed"), true);

    struct Case {
        QStringList viewers;
        QString expected; // empty: none
    };
    const Case cases[] = {
        {{"second", "third"}, onPath.filePath("second")},
        {{"missing", "third", "second"}, onPath.filePath("third")},
        {{"plain", "second"}, onPath.filePath("second")}, // not executable: skipped
        {{elsewhere.filePath("installed"), "second"}, elsewhere.filePath("installed")},
        {{elsewhere.filePath("missing"), "second"}, onPath.filePath("second")},
        {{"missing", "plain"}, {}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        ChmViewerProgram viewer(c.viewers, searchFolders({onPath.path()}));
        EXPECT_EQ(viewer.load(), !c.expected.isEmpty()) << c.viewers.join(',').toStdString();
        EXPECT_EQ(viewer.program(), c.expected) << c.viewers.join(',').toStdString();
    }
}

} // namespace
} // namespace talvorn::test

#endif // _WIN32
