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
        // Valid UTF-8 (the code page this program writes) reads as such; anything else
        // is a file of an earlier version, in Windows-1252.
        {"caf\xC3\xA9 \xE2\x82\xAC\r\n", {QString::fromUtf8("café €")}},
        {"caf\xE9 \x80\r\n", {QString::fromUtf8("café €")}},
        {"/home/u/\xD0\x92\xD0\xB5\xD0\xB1\r\nC\xE9\r\n",
         {QString::fromUtf8("/home/u/Веб"), QString::fromUtf8("Cé")}},
    };
    for (const auto &[bytes, lines] : cases)
        EXPECT_EQ(SplitParamLines(bytes), lines) << bytes.toStdString();
}

TEST(ParamFile, WritesEachLineWithCrLfInTheSystemsCodePage) {
    for (const char *line : {"/home/zoë/web €", "/home/u/Веб", "/srv/日本", ""}) {
        const QString text = QString::fromUtf8(line);
        EXPECT_EQ(JoinParamLines({text}), text.toLocal8Bit() + "\r\n") << line;
        EXPECT_EQ(SplitParamLines(JoinParamLines({text})), QStringList{text}) << line;
    }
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
