// The installed utility is started through <prefix>/bin/talvorn-config, a relative link to
// the program folder, mostly by its bare name through PATH. Its packer and help file sit in
// the program folder, so the folder must come from the real executable, not from the link
// or argv[0]. This test starts its own binary in those ways and asks it for its folder.

#include "app/Platform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr char kReportVariable[] = "TALVORN_TEST_REPORT_PROGRAM_FOLDER";
constexpr char kReportPrefix[] = "program folder: ";

QString quoted(const QString &text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

TEST(ProgramFolder, IsTheRealExecutablesFolderWhenStartedThroughALink) {
    if (qEnvironmentVariableIsSet(kReportVariable)) {
        // The started copy: report what start-up takes as the program folder.
        const talvorn::Platform platform = talvorn::Platform::system();
        std::printf("%s%s\n", kReportPrefix,
                    qPrintable(talvorn::programFolderOf(platform.programPath)));
        std::fflush(stdout);
        return;
    }

#ifdef _WIN32
    GTEST_SKIP() << "Windows installs no links: the programs are started in their own folder";
#endif
    const QString self = QFileInfo(QCoreApplication::arguments().constFirst()).canonicalFilePath();
    ASSERT_FALSE(self.isEmpty());
    const QString realFolder = QFileInfo(self).absolutePath();

    // An install tree of links only: bin/talvorn-config -> a relative path to this binary.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QDir root(tree.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("bin")) && root.mkpath(QStringLiteral("share")));
    const QString link = root.filePath(QStringLiteral("bin/talvorn-config"));
    const QString linkTarget = QDir(QFileInfo(link).absolutePath()).relativeFilePath(self);
    ASSERT_TRUE(QFile::link(linkTarget, link)) << qPrintable(link);
    ASSERT_EQ(QFileInfo(link).canonicalFilePath(), self);

    const QString test = QStringLiteral(
        "--gtest_filter=ProgramFolder.IsTheRealExecutablesFolderWhenStartedThroughALink");
    struct Case {
        const char *how;
        QString command; // run by /bin/sh, so argv[0] is what a user's shell would pass
    };
    const Case cases[] = {
        {"absolute path of the link", QStringLiteral("exec %1 %2").arg(quoted(link), test)},
        {"bare name through PATH", QStringLiteral("exec talvorn-config %1").arg(test)},
        {"relative path from another folder",
         QStringLiteral("cd %1 && exec ../bin/talvorn-config %2")
             .arg(quoted(root.filePath(QStringLiteral("share"))), test)},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kReportVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("PATH"), root.filePath(QStringLiteral("bin")) +
                                                       QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::rootPath());
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c.command});
        ASSERT_TRUE(process.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
        ASSERT_EQ(process.exitCode(), 0)
            << qPrintable(output)
            << qPrintable(QString::fromLocal8Bit(process.readAllStandardError()));

        const QRegularExpressionMatch reported =
            QRegularExpression(QLatin1String(kReportPrefix) + QStringLiteral("(.*)")).match(output);
        ASSERT_TRUE(reported.hasMatch()) << qPrintable(output);
        EXPECT_EQ(reported.captured(1).trimmed().toStdString(), realFolder.toStdString());
    }
}
