// The first start installs and builds only what running needs: scripts/run's package list
// names no tool that only the tests use, and scripts/test's holds everything run's does.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {

QString scriptsFile(const char *name) {
    return QStringLiteral(TALVORN_SOURCE_DIR "/scripts/") + QString::fromLatin1(name);
}

QStringList setupPackages(const QStringList &arguments) {
    QProcess setup;
    setup.start(QStringLiteral("bash"), QStringList{scriptsFile("setup"), "--list"} + arguments);
    if (!setup.waitForFinished(20000) || setup.exitCode() != 0)
        return {};
    return QString::fromUtf8(setup.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(SetupProfiles, RunNeedsNoTestTool) {
#ifdef _WIN32
    GTEST_SKIP() << "the setup scripts are Debian's";
#endif
    const QStringList run = setupPackages({"--run"});
    const QStringList test = setupPackages({});
    ASSERT_FALSE(run.isEmpty());
    // What only the tests, the benchmarks and the guest run use.
    for (const char *tool : {"googletest", "libgtest-dev", "libgmock-dev", "libbenchmark-dev",
                             "zsh", "qemu-system-x86", "linux-image-amd64", "busybox-static",
                             "udev", "libchm-bin", "desktop-file-utils"}) {
        EXPECT_FALSE(run.contains(QString::fromLatin1(tool))) << tool;
        EXPECT_TRUE(test.contains(QString::fromLatin1(tool))) << tool;
    }
    for (const QString &package : run)
        EXPECT_TRUE(test.contains(package)) << package.toStdString();
    // Packages named by another script come on top of either profile.
    EXPECT_TRUE(setupPackages({"--run", "nsis"}).contains("nsis"));
}
