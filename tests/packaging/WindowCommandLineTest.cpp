// talvorn-config --help, --version and a usage error print and end before the window needs
// a display, so they answer over ssh and on a build machine with none (QApplication aborts
// there).

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

namespace {

struct Answer {
    int exit = -1;
    QString out;
    QString err;
};

// The window's program with no display to be had.
Answer runWithoutDisplay(const QStringList &arguments) {
    const QString program =
        qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") + QStringLiteral("/talvorn-config");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(program, arguments);
    Answer answer;
    if (!window.waitForFinished(20000)) {
        window.kill();
        window.waitForFinished();
        return answer;
    }
    // A crash (QApplication's abort) is no exit status at all.
    answer.exit = window.exitStatus() == QProcess::NormalExit ? window.exitCode() : -1;
    // Lines end in CR LF on Windows.
    answer.out = QString::fromLocal8Bit(window.readAllStandardOutput()).replace("\r\n", "\n");
    answer.err = QString::fromLocal8Bit(window.readAllStandardError()).replace("\r\n", "\n");
    return answer;
}

} // namespace

TEST(WindowCommandLine, HelpAndVersionNeedNoDisplay) {
    struct Case {
        QStringList arguments;
        QString out;
    };
    const Case cases[] = {
        // Named by its own name, not the path it was started by.
        {{"--help"}, QStringLiteral("Usage: talvorn-config [options]\n")},
        {{"--help"}, QStringLiteral("--simulate")},
        {{"-h"}, QStringLiteral("--trace <file>")},
        {{"--help"}, QStringLiteral("--simulate-fault <fault>")},
        {{"--version"}, QStringLiteral("talvorn-config " TALVORN_VERSION "\n")},
        // Qt's own options are Qt's: passed over, not taken for the window's.
        {{"-platform", "offscreen", "--version"},
         QStringLiteral("talvorn-config " TALVORN_VERSION)},
    };
    for (const Case &c : cases) {
        const Answer answer = runWithoutDisplay(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(answer.exit, 0) << answer.err.toStdString();
        EXPECT_TRUE(answer.out.contains(c.out)) << answer.out.toStdString();
    }
}

// A usage error is exit status 1 and one message on standard error, display or not.
TEST(WindowCommandLine, UsageErrorsNeedNoDisplay) {
    struct Case {
        QStringList arguments;
        QString err;
    };
    const Case cases[] = {
        {{"--bogus"}, QStringLiteral("talvorn-config: Unknown option 'bogus'.\n")},
        {{"--trace"}, QStringLiteral("talvorn-config: Missing value after '--trace'.\n")},
        {{"--simulate", "extra"}, QStringLiteral("talvorn-config: Unexpected argument 'extra'.\n")},
        {{"--simulate", "0"},
         QStringLiteral(
             "talvorn-config: --simulate: '0' is not a number of modules from 1 to 16.\n")},
        {{"--simulate=17"},
         QStringLiteral(
             "talvorn-config: --simulate: '17' is not a number of modules from 1 to 16.\n")},
        {{"--simulate=two"},
         QStringLiteral(
             "talvorn-config: --simulate: 'two' is not a number of modules from 1 to 16.\n")},
        {{"-platform", "offscreen", "--bogus"},
         QStringLiteral("talvorn-config: Unknown option 'bogus'.\n")},
        {{"--simulate", "99999"},
         QStringLiteral(
             "talvorn-config: --simulate: '99999' is not a number of modules from 1 to 16.\n")},
        {{"--simulate", "-1"},
         QStringLiteral(
             "talvorn-config: --simulate: '-1' is not a number of modules from 1 to 16.\n")},
        {{"--simulate-fault", "bogus"}, QStringLiteral("talvorn-config: --simulate-fault: ")},
        {{"--simulate-fault", "silent-after=0"},
         QStringLiteral("talvorn-config: --simulate-fault: ")},
        {{"--trace", "/nonexistent-folder/t.txt"},
         QStringLiteral("talvorn-config: cannot open trace file /nonexistent-folder/t.txt: ")},
    };
    for (const Case &c : cases) {
        const Answer answer = runWithoutDisplay(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(answer.exit, 1) << answer.err.toStdString();
        EXPECT_TRUE(answer.err.startsWith(c.err)) << answer.err.toStdString();
        EXPECT_TRUE(answer.err.contains("Try 'talvorn-config --help'."))
            << answer.err.toStdString();
        EXPECT_EQ(answer.out, QString());
    }
}

// --simulate N lists N modules: the window asks each who it is when it starts, which the
// trace shows, one device path each.
TEST(WindowCommandLine, SimulateNListsThatManyModules) {
    QTemporaryDir home;
    const QString trace = home.filePath(QStringLiteral("trace.txt"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home.path());
    const auto modulesAsked = [&](const QStringList &arguments) {
        QProcess window;
        window.setProcessEnvironment(environment);
        QFile::remove(trace);
        window.start(qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") +
                         QStringLiteral("/talvorn-config"),
                     arguments + QStringList{QStringLiteral("--trace"), trace});
        QSet<QString> paths;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && window.state() != QProcess::NotRunning) {
            QFile file(trace);
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : file.readAll().split('\n'))
                    if (!line.startsWith('#') && line.contains(" IN "))
                        paths << QString::fromUtf8(line.split(' ').value(2));
            }
            if (paths.size() >= 3 || window.waitForFinished(200))
                break;
        }
        window.kill();
        window.waitForFinished();
        return paths;
    };
    EXPECT_EQ(modulesAsked({"--simulate", "3"}),
              (QSet<QString>{"sim:talvorn-0", "sim:talvorn-1", "sim:talvorn-2"}));
}
