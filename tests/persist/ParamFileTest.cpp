#include "PersistTestSupport.h"
#include "persist/ParamFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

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
        // Behind a UTF-8 byte-order mark: UTF-8, on every system.
        {"\xEF\xBB\xBF" "C:\\\xD0\x92\xD0\xB5\xD0\xB1\r\ncaf\xC3\xA9\r\n",
         {QString::fromUtf8("C:\\Веб"), QString::fromUtf8("café")}},
        {"\xEF\xBB\xBF", {}},
#ifdef _WIN32
        // The ANSI code page (Windows-1252 here): every byte is text of its own.
        {"caf\xE9 \x80\r\n", {QString::fromUtf8("café €")}},
        {"caf\xC3\xA9\r\n", {QString::fromUtf8("cafÃ©")}},
#else
        // Valid UTF-8 (the code page this program writes) reads as such; anything else
        // is a file of an earlier version, in Windows-1252.
        {"caf\xC3\xA9 \xE2\x82\xAC\r\n", {QString::fromUtf8("café €")}},
        {"caf\xE9 \x80\r\n", {QString::fromUtf8("café €")}},
        {"/home/u/\xD0\x92\xD0\xB5\xD0\xB1\r\nC\xE9\r\n",
         {QString::fromUtf8("/home/u/Веб"), QString::fromUtf8("Cé")}},
#endif
    };
#ifdef _WIN32
    if (GetACP() != 1252)
        GTEST_SKIP() << "the cases are written for the ANSI code page 1252, this is " << GetACP();
#endif
    for (const auto &[bytes, lines] : cases)
        EXPECT_EQ(SplitParamLines(bytes), lines) << bytes.toStdString();
}

// Each line ends with CR LF. A file whose lines the system's code page holds is in that
// code page, without a mark; one with a line it cannot hold is UTF-8 behind the mark, so
// nothing turns into question marks. Both read back as written.
TEST(ParamFile, WritesEachLineWithCrLfInTheSystemsCodePage) {
    const std::pair<QStringList, QByteArray> cases[] = {
        {{""}, "\r\n"},
        {{"C:\\Web"}, "C:\\Web\r\n"},
#ifdef _WIN32
        {{QString::fromUtf8("C:\\Zoë's web €")}, "C:\\Zo\xEB's web \x80\r\n"},
        {{QString::fromUtf8("C:\\Веб"), "x"}, "\xEF\xBB\xBF" "C:\\\xD0\x92\xD0\xB5\xD0\xB1\r\nx\r\n"},
        {{QString::fromUtf8("D:\\日本")}, "\xEF\xBB\xBF" "D:\\\xE6\x97\xA5\xE6\x9C\xAC\r\n"},
#else
        {{QString::fromUtf8("/home/zoë/web €")}, "/home/zo\xC3\xAB/web \xE2\x82\xAC\r\n"},
        {{QString::fromUtf8("/home/u/Веб"), "x"}, "/home/u/\xD0\x92\xD0\xB5\xD0\xB1\r\nx\r\n"},
        {{QString::fromUtf8("/srv/日本")}, "/srv/\xE6\x97\xA5\xE6\x9C\xAC\r\n"},
#endif
    };
#ifdef _WIN32
    if (GetACP() != 1252)
        GTEST_SKIP() << "the cases are written for the ANSI code page 1252, this is " << GetACP();
#endif
    for (const auto &[lines, bytes] : cases) {
        EXPECT_EQ(JoinParamLines(lines), bytes) << lines.join('|').toStdString();
        EXPECT_EQ(SplitParamLines(JoinParamLines(lines)), lines) << lines.join('|').toStdString();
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
