// The user guide: its sources must hang together (every page compiled, every link and
// contents entry pointing at a real page and anchor), and the compiled quorvex.chm in the
// program folder must hold every file of the project and open at the overview.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <set>

namespace {

// The guide's sources, found from the source folder the build names.
QDir helpSourceDir() {
    const std::filesystem::path dir = std::filesystem::path(TALVORN_SOURCE_DIR) / "help";
    return QDir(QString::fromStdString(dir.lexically_normal().string()));
}

QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The help project as chmcmd reads it: key=value options and the [FILES] list.
struct HelpProject {
    std::map<QString, QString> options;
    QStringList files;

    QString option(const QString &key) const {
        const auto it = options.find(key);
        return it == options.end() ? QString() : it->second;
    }

    // Every file the compiled help must carry: the listed files, contents and index.
    QStringList compiledFiles() const {
        QStringList all = files;
        for (const QString &sitemap :
             {option(QStringLiteral("Contents file")), option(QStringLiteral("Index file"))})
            if (!sitemap.isEmpty())
                all << sitemap;
        return all;
    }

    QStringList pages() const {
        return files.filter(QRegularExpression(QStringLiteral("\\.html?$")));
    }
};

HelpProject readHelpProject() {
    HelpProject project;
    const QString text = readText(helpSourceDir().filePath(QStringLiteral("quorvex.hhp")));
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
        } else if (section == QLatin1String("OPTIONS")) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals > 0)
                project.options[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
        } else if (section == QLatin1String("FILES")) {
            project.files << line;
        }
    }
    return project;
}

QStringList captures(const QString &text, const QRegularExpression &pattern) {
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

const QRegularExpression kLinkPattern(QStringLiteral(R"re((?:href|src)\s*=\s*"([^"]*)")re"),
                                      QRegularExpression::CaseInsensitiveOption);
const QRegularExpression
    kLocalPattern(QStringLiteral(R"re(<param\s+name\s*=\s*"Local"\s+value\s*=\s*"([^"]*)")re"),
                  QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kAnchorPattern(QStringLiteral(R"re(\b(?:id|name)\s*=\s*"([^"]*)")re"),
                                        QRegularExpression::CaseInsensitiveOption);

TEST(HelpSources, ProjectListsEveryPageAndOnlyExistingFiles) {
    const HelpProject project = readHelpProject();
    ASSERT_FALSE(project.files.isEmpty())
        << "no [FILES] in " << helpSourceDir().path().toStdString();
    // The build copies quorvex.chm from where chmcmd writes it.
    EXPECT_EQ(project.option(QStringLiteral("Compiled file")), QStringLiteral("quorvex.chm"));

    // A page on disk but not in [FILES] would be missing from the compiled help.
    const QStringList onDisk = helpSourceDir().entryList(
        {QStringLiteral("*.html"), QStringLiteral("*.htm"), QStringLiteral("*.css")}, QDir::Files);
    for (const QString &file : onDisk)
        EXPECT_TRUE(project.files.contains(file)) << file.toStdString() << " is not in [FILES]";

    // A listed file that does not exist makes chmcmd fail.
    for (const QString &file : project.compiledFiles())
        EXPECT_TRUE(QFileInfo::exists(helpSourceDir().filePath(file)))
            << file.toStdString() << " is listed but missing";
}

TEST(HelpSources, EveryLinkAndContentsEntryReachesAPageAndAnchor) {
    const HelpProject project = readHelpProject();
    const QDir dir = helpSourceDir();

    std::map<QString, std::set<QString>> anchorsOfPage;
    for (const QString &page : project.pages()) {
        const QStringList anchors = captures(readText(dir.filePath(page)), kAnchorPattern);
        anchorsOfPage[page] = std::set<QString>(anchors.begin(), anchors.end());
    }

    auto checkLink = [&](const QString &from, const QString &link) {
        if (link.contains(QLatin1Char(':')))
            return; // an outside address, not part of the guide
        const qsizetype hash = link.indexOf(QLatin1Char('#'));
        const QString target = hash < 0 ? link : link.left(hash);
        const QString anchor = hash < 0 ? QString() : link.mid(hash + 1);
        const QString page = target.isEmpty() ? from : target;
        if (!project.files.contains(page)) {
            ADD_FAILURE() << from.toStdString() << " links to " << link.toStdString()
                          << ", which is not a file of the guide";
            return;
        }
        if (!anchor.isEmpty() && anchorsOfPage[page].count(anchor) == 0)
            ADD_FAILURE() << from.toStdString() << " links to " << link.toStdString() << ", but "
                          << page.toStdString() << " has no such anchor";
    };

    for (const QString &page : project.pages())
        for (const QString &link : captures(readText(dir.filePath(page)), kLinkPattern))
            checkLink(page, link);

    // Contents and index: every entry opens a page, and every page is in the contents.
    const QString contents = project.option(QStringLiteral("Contents file"));
    const QString index = project.option(QStringLiteral("Index file"));
    ASSERT_FALSE(contents.isEmpty());
    std::set<QString> pagesInContents;
    for (const QString &sitemap : {contents, index}) {
        if (sitemap.isEmpty())
            continue;
        const QStringList locals = captures(readText(dir.filePath(sitemap)), kLocalPattern);
        EXPECT_FALSE(locals.isEmpty()) << sitemap.toStdString() << " has no entries";
        for (const QString &local : locals) {
            checkLink(sitemap, local);
            if (sitemap == contents)
                pagesInContents.insert(local.section(QLatin1Char('#'), 0, 0));
        }
    }
    for (const QString &page : project.pages())
        EXPECT_EQ(pagesInContents.count(page), 1u)
            << page.toStdString() << " is missing from " << contents.toStdString();
}

// The compiled file, checked with chmls when the build could make it.
class HelpFile : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString programDir = qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR");
        if (programDir.isEmpty())
            GTEST_SKIP() << "TALVORN_TEST_PROGRAM_DIR is not set";
        chm_ = QDir(programDir).filePath(QStringLiteral("quorvex.chm"));
        if (!QFileInfo::exists(chm_)) {
            // Without the compiler the build leaves the help out on purpose; with it, a
            // missing file means the help target did not run.
            if (QStandardPaths::findExecutable(QStringLiteral("chmcmd")).isEmpty())
                GTEST_SKIP() << "quorvex.chm was not built: chmcmd (Debian package fp-utils) "
                                "was not available";
            FAIL() << "chmcmd is installed but " << chm_.toStdString() << " was not built";
        }
        chmls_ = QStandardPaths::findExecutable(QStringLiteral("chmls"));
        if (chmls_.isEmpty())
            GTEST_SKIP() << "chmls is not on PATH";
    }

    // Runs chmls with the help file as its last argument and returns its standard output.
    // chmls locks the file it opens, so each run gets a copy of its own: tests running
    // side by side would otherwise fail to open it.
    QString chmls(const QStringList &arguments) const {
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath(QStringLiteral("quorvex.chm"));
        if (!QFile::copy(chm_, copy)) {
            ADD_FAILURE() << "cannot copy " << chm_.toStdString();
            return {};
        }
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(chmls_, QStringList(arguments) << copy);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "chmls did not finish";
            return {};
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    QString chm_;
    QString chmls_;
};

TEST_F(HelpFile, HoldsEveryFileOfTheProject) {
    // One name a line; the name is the last column, with a leading slash.
    std::set<QString> inChm;
    for (const QString &line :
         chmls({QStringLiteral("-p"), QStringLiteral("-n"), QStringLiteral("list")})
             .split(QLatin1Char('\n'))) {
        const QString name = line.trimmed().section(QLatin1Char(' '), -1);
        if (name.startsWith(QLatin1Char('/')))
            inChm.insert(name.mid(1));
    }
    ASSERT_FALSE(inChm.empty()) << "chmls listed nothing in " << chm_.toStdString();

    for (const QString &file : readHelpProject().compiledFiles())
        EXPECT_EQ(inChm.count(file), 1u) << file.toStdString() << " is not in the help file";
}

TEST_F(HelpFile, OpensAtTheOverview) {
    const QString system = chmls({QStringLiteral("printsystem")});
    const QRegularExpression defaultTopic(
        QStringLiteral(R"(Default topic[^:\n]*:\s*([^\s\x00]+))"));
    const QRegularExpressionMatch match = defaultTopic.match(system);
    if (!match.hasMatch())
        GTEST_SKIP() << "this chmls does not print the default topic";
    EXPECT_EQ(match.captured(1).toStdString(), "index.html");
}

} // namespace
