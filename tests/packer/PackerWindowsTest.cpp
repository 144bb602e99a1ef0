// The built MPFS2.exe started as the utility starts it on Windows: through the system's
// process starter, with the command line of the image build. Folder names with blanks, a
// trailing backslash, characters outside the ANSI code page, and a program folder with a
// blank all reach the packer whole.
#ifdef _WIN32
#include "support/RecordingFrontend.h"
#include "pagesimage/PagesImage.h"
#include "webimage/ProcessStarter.h"
#include "webimage/WebImageBuild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

QString builtPacker() {
    return qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") + QStringLiteral("/MPFS2.exe");
}

void writeText(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class PackerOnWindows : public ::testing::Test {
protected:
    QTemporaryDir root;
    RecordingFrontend frontend;

    // A program folder of its own (the packer needs no DLL), with a blank in its path.
    QString programFolder() {
        const QString folder = QDir::toNativeSeparators(root.filePath("Jo Smith/Programs"));
        QDir().mkpath(folder);
        QFile::remove(folder + QStringLiteral("\\MPFS2.exe"));
        EXPECT_TRUE(QFile::copy(builtPacker(), folder + QStringLiteral("\\MPFS2.exe")));
        return folder;
    }
    // The system's form: backslashes, one at the end.
    QString tempFolder() {
        const QString folder = QDir::toNativeSeparators(root.filePath("Temp Folder"));
        QDir().mkpath(folder);
        return folder + QLatin1Char('\\');
    }
};

} // namespace

TEST_F(PackerOnWindows, FolderNamesReachThePackerWhole) {
    const QStringList sources = {
        QDir::toNativeSeparators(root.filePath("My Web Pages")) + QLatin1Char('\\'),
        QDir::toNativeSeparators(root.filePath(QString::fromUtf8("Веб страницы Ω"))),
        QDir::toNativeSeparators(root.filePath("plain")),
    };
    const QString program = programFolder();
    const QString temp = tempFolder();
    for (const QString &source : sources) {
        SCOPED_TRACE(source.toStdString());
        writeText(source + QStringLiteral("\\index.htm"), "<h1>home</h1>");
        writeText(source + QStringLiteral("\\css\\site style.css"), "body{}");
        frontend.errors.clear();
        frontend.log.clear();
        ASSERT_TRUE(BuildWebImage({source, program, temp}, systemProcessStarter(), frontend));
        EXPECT_TRUE(frontend.errors.isEmpty()) << frontend.errors.join('|').toStdString();
        EXPECT_TRUE(frontend.log.isEmpty()) << frontend.log.join('|').toStdString();

        QFile image(ImageFileName(temp));
        ASSERT_TRUE(image.open(QIODevice::ReadOnly));
        const QByteArray bytes = image.readAll();
        const auto files = pages::parseImage(
            {reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size())});
        ASSERT_TRUE(files.ok()) << files.error;
        ASSERT_EQ(files.value.size(), 2u);
        EXPECT_EQ(files.value[0].name, "css/site style.css");
        EXPECT_EQ(files.value[1].name, "index.htm");
    }
}

TEST_F(PackerOnWindows, StartFailuresHaveTheirTexts) {
    const QString program = programFolder();
    const QString source = QDir::toNativeSeparators(root.filePath("web"));
    writeText(source + QStringLiteral("\\index.htm"), "<h1>home</h1>");

    QFile garbage(program + QStringLiteral("\\MPFS2.exe"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(64, '\x7f'));
    garbage.close();
    EXPECT_FALSE(BuildWebImage({source, program, tempFolder()}, systemProcessStarter(), frontend));
    EXPECT_EQ(frontend.errors, QStringList{QStringLiteral("Exec format error")});

    frontend.errors.clear();
    ASSERT_TRUE(garbage.remove());
    EXPECT_FALSE(BuildWebImage({source, program, tempFolder()}, systemProcessStarter(), frontend));
    EXPECT_EQ(frontend.errors, QStringList{QStringLiteral("Path or file name not found")});
}

// A packer that fails: its exit status and its own reason reach the log, through the pipe
// of its standard error.
TEST_F(PackerOnWindows, APackerThatFailsLeavesItsStatusAndReason) {
    const QString program = programFolder();
    const QString source = QDir::toNativeSeparators(root.filePath("web"));
    writeText(source + QStringLiteral("\\index.htm"), "<h1>home</h1>");
    const QString missingTemp = QDir::toNativeSeparators(root.filePath("gone")) + QLatin1Char('\\');
    EXPECT_TRUE(BuildWebImage({source, program, missingTemp}, systemProcessStarter(), frontend));
    ASSERT_EQ(frontend.log.size(), 2) << frontend.log.join('|').toStdString();
    EXPECT_EQ(frontend.log[0], QStringLiteral("MPFS2.exe ended with exit status 1"));
    EXPECT_TRUE(frontend.log[1].startsWith(QStringLiteral("MPFS2: output folder not found")))
        << frontend.log[1].toStdString();
}

#endif // _WIN32
