#include "PersistTestSupport.h"
#include "persist/ParamFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

TEST(ParamFile, LinesEndAtCrLfCrOrLf) {
    const std::pair<QByteArray, QStringList> cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"C:\\Web\r\n", {"C:\\Web"}},
        {"one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
        {"no end", {"no end"}},
        {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
        {"caf\xE9 \x80\r\n", {QString::fromUtf8("café €")}},
    };
    for (const auto &[bytes, lines] : cases)
        EXPECT_EQ(SplitParamLines(bytes), lines) << bytes.toStdString();
}

TEST(ParamFile, WritesEachLineWithCrLfInWindows1252) {
    EXPECT_EQ(JoinParamLines({QString::fromUtf8("/home/zoë/web €")}),
              QByteArray("/home/zo\xEB/web \x80\r\n"));
    EXPECT_EQ(JoinParamLines({""}), QByteArray("\r\n"));
    EXPECT_EQ(JoinParamLines({QString::fromUtf8("日本")}), QByteArray("??\r\n"));
}

TEST(ParamFile, FirstWriteCreatesTheThreeFoldersThenTheFileIsReadBack) {
    QTemporaryDir profile;
    EXPECT_TRUE(ReadParamFile(profile.path()).isEmpty());
    EXPECT_TRUE(QDir(profile.path()).isEmpty()) << "reading creates nothing";

    ASSERT_TRUE(WriteParamFile(profile.path(), {"/srv/pages"}));
    const QString path = profile.filePath("AppData/Local/TALVORN/QuorvexParam.sta");
    EXPECT_EQ(ParamFilePath(profile.path()), path);
    EXPECT_EQ(readAll(path), QByteArray("/srv/pages\r\n"));
    EXPECT_EQ(ReadParamFile(profile.path()), QStringList{"/srv/pages"});

    ASSERT_TRUE(WriteParamFile(profile.path(), {""}));
    EXPECT_EQ(readAll(path), QByteArray("\r\n"));
    EXPECT_EQ(QDir(profile.filePath("AppData/Local/TALVORN")).entryList(QDir::Files),
              QStringList{"QuorvexParam.sta"});
}

TEST(ParamFile, WritingFailsQuietlyWhereAFolderCannotBeMade) {
    QTemporaryDir profile;
    QDir(profile.path()).mkpath("AppData/Local");
    {
        QFile plain(profile.filePath("AppData/Local/TALVORN"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(WriteParamFile(profile.path(), {"x"}));
    EXPECT_TRUE(QFileInfo(profile.filePath("AppData/Local/TALVORN")).isFile());

    // Only the three folders below the profile are made, never the profile itself.
    const QString gone = profile.filePath("no-such-home");
    EXPECT_FALSE(WriteParamFile(gone, {"x"}));
    EXPECT_FALSE(QFileInfo::exists(gone));

    EXPECT_FALSE(WriteParamFile(QString(), {"x"}));
    EXPECT_TRUE(ReadParamFile(QString()).isEmpty());
}

TEST(ParamFile, ReadsNoFurtherThanItsLimit) {
    QTemporaryDir profile;
    ASSERT_TRUE(WriteParamFile(profile.path(), {"first"}));
    QFile file(ParamFilePath(profile.path()));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(ParamFileLayout::kReadLimit * 4, 'z'));
    file.close();
    const QStringList lines = ReadParamFile(profile.path());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1].size(), ParamFileLayout::kReadLimit - 7);
}
