// talvorn-config --help, --version and a usage error print and end before the window needs
// a display, so they answer over ssh and on a build machine with none (QApplication aborts
// there).

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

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
        {{"-platform", "offscreen", "--bogus"},
         QStringLiteral("talvorn-config: Unknown option 'bogus'.\n")},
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
