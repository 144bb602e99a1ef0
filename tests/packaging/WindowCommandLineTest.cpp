// talvorn-config --help and --version print and end before the window needs a display, so
// they answer over ssh and on a build machine with none (QApplication aborts there).

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

TEST(WindowCommandLine, HelpAndVersionNeedNoDisplay) {
    const QString program =
        qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") + QStringLiteral("/talvorn-config");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));

    struct Case {
        const char *argument;
        QString out;
    };
    const Case cases[] = {
        {"--help", QStringLiteral("--simulate")},
        {"-h", QStringLiteral("--trace <file>")},
        {"--help", QStringLiteral("--simulate-fault <fault>")},
        {"--version", QStringLiteral("talvorn-config " TALVORN_VERSION "\n")},
    };
    for (const Case &c : cases) {
        QProcess window;
        window.setProcessEnvironment(environment);
        window.start(program, {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(window.waitForFinished(20000)) << c.argument;
        // Lines end in CR LF on Windows.
        const QString out =
            QString::fromLocal8Bit(window.readAllStandardOutput()).replace("\r\n", "\n");
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << c.argument;
        EXPECT_EQ(window.exitCode(), 0) << c.argument << "\n"
                                        << window.readAllStandardError().toStdString();
        EXPECT_TRUE(out.contains(c.out)) << c.argument << "\n" << out.toStdString();
    }
}
