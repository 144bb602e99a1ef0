// The user guide: its sources must hang together (every page compiled, every link and
// contents entry pointing at a real page and anchor), as they stand and as the build
// stages them for each system (help/StageHelp.cmake drops the other systems' passages:
// no Linux-only text in the Windows guide, no Windows-only text in the Linux one), and the
// compiled quorvex.chm in the program folder must hold every file of the project it was
// compiled from, open at the overview and say nothing meant for another system.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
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
#include <memory>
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

HelpProject readHelpProject(const QDir &dir = helpSourceDir()) {
    HelpProject project;
    const QString text = readText(dir.filePath(QStringLiteral("quorvex.hhp")));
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

// The project in `dir` lists every page there and only files that exist.
void expectProjectListsEveryPageAndOnlyExistingFiles(const QDir &dir) {
    const HelpProject project = readHelpProject(dir);
    ASSERT_FALSE(project.files.isEmpty()) << "no [FILES] in " << dir.path().toStdString();
    // The build copies quorvex.chm from where chmcmd writes it.
    EXPECT_EQ(project.option(QStringLiteral("Compiled file")), QStringLiteral("quorvex.chm"));

    // A page on disk but not in [FILES] would be missing from the compiled help.
    const QStringList onDisk = dir.entryList(
        {QStringLiteral("*.html"), QStringLiteral("*.htm"), QStringLiteral("*.css")}, QDir::Files);
    for (const QString &file : onDisk)
        EXPECT_TRUE(project.files.contains(file)) << file.toStdString() << " is not in [FILES]";

    // A listed file that does not exist makes chmcmd fail.
    for (const QString &file : project.compiledFiles())
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(file)))
            << file.toStdString() << " is listed but missing";
}

// Every link of the pages in `dir`, and every entry of its contents and index, opens a page
// of the project there, at an anchor that page has; every page is in the contents.
void expectEveryLinkAndContentsEntryReachesAPageAndAnchor(const QDir &dir) {
    const HelpProject project = readHelpProject(dir);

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

TEST(HelpSources, ProjectListsEveryPageAndOnlyExistingFiles) {
    expectProjectListsEveryPageAndOnlyExistingFiles(helpSourceDir());
}

TEST(HelpSources, EveryLinkAndContentsEntryReachesAPageAndAnchor) {
    expectEveryLinkAndContentsEntryReachesAPageAndAnchor(helpSourceDir());
}

// What the guide says for one system only. The Windows guide must not send its reader to
// udev rules, /tmp or a Linux CHM viewer, nor to the page on Linux device permissions; the
// Linux guide must not speak of %TEMP%, drive letters or the Command Prompt.
const QStringList kLinuxOnly = {
    QStringLiteral("/tmp"),  QStringLiteral("udev"),  QStringLiteral("xCHM"),
    QStringLiteral("permissions.html"), QStringLiteral("chmod"), QStringLiteral("on Linux"),
    QStringLiteral("/dev/hidraw"), QStringLiteral("man talvorn-cli"),
};
const QStringList kWindowsOnly = {
    QStringLiteral("%TEMP%"), QStringLiteral("C:\\"), QStringLiteral("on Windows"),
    QStringLiteral("HTML Help viewer"), QStringLiteral("Command Prompt"), QStringLiteral("%USERPROFILE%"),
    QStringLiteral("vid_04d8"),
};

// A phrase as a case-blind pattern, whole words where it starts or ends with a letter
// ("on Linux" is not in "common Linux").
QRegularExpression phrasePattern(const QString &phrase) {
    QString pattern = QRegularExpression::escape(phrase);
    if (phrase.front().isLetterOrNumber())
        pattern.prepend(QStringLiteral("\\b"));
    if (phrase.back().isLetterOrNumber())
        pattern.append(QStringLiteral("\\b"));
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// "file: phrase" for each of `phrases` a file below `dir` holds; every file is read, the
// compiled help's binary tables included.
QStringList phrasesIn(const QDir &dir, const QStringList &phrases) {
    QStringList found;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found << dir.relativeFilePath(path) + QStringLiteral(": cannot be read");
            continue;
        }
        // Blanks and line breaks as one blank: a phrase may be broken over two lines.
        const QString text = QString::fromLatin1(file.readAll()).simplified();
        for (const QString &phrase : phrases)
            if (text.contains(phrasePattern(phrase)))
                found << dir.relativeFilePath(path) + QStringLiteral(": ") + phrase;
    }
    return found;
}

// The guide staged for one system with the build's own script, into its own folder.
struct StagedGuide {
    QTemporaryDir root;
    QDir dir;
    QString problem; // why it could not be staged
};

std::unique_ptr<StagedGuide> stageGuide(const QString &platform) {
    auto staged = std::make_unique<StagedGuide>();
    staged->dir = QDir(staged->root.filePath(platform));
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.setStandardInputFile(QProcess::nullDevice());
    cmake.start(QStringLiteral(TALVORN_CMAKE_COMMAND),
                {QStringLiteral("-DSOURCE_DIR=") + helpSourceDir().path(),
                 QStringLiteral("-DSTAGE_DIR=") + staged->dir.path(),
                 QStringLiteral("-DPLATFORM=") + platform, QStringLiteral("-P"),
                 QStringLiteral(TALVORN_HELP_STAGE_SCRIPT)});
    if (!cmake.waitForFinished(60000)) {
        cmake.kill();
        cmake.waitForFinished();
        staged->problem = QStringLiteral("the staging did not finish");
    } else if (cmake.exitStatus() != QProcess::NormalExit || cmake.exitCode() != 0) {
        staged->problem = QStringLiteral("the staging failed: ") +
                          QString::fromLocal8Bit(cmake.readAll()).trimmed();
    }
    return staged;
}

struct StagingCase {
    const char *platform;
    QStringList absent;  // none of these in any staged file
    QStringList present; // each of these in some staged file: the system's own passages kept
};

// Named by its system in the test list.
void PrintTo(const StagingCase &c, std::ostream *out) { *out << c.platform; }

class HelpStaging : public ::testing::TestWithParam<StagingCase> {
  protected:
    void SetUp() override {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the staging runs cmake, which the Windows build's tests do not have";
#else
        if (!QFileInfo(QStringLiteral(TALVORN_CMAKE_COMMAND)).isExecutable())
            GTEST_SKIP() << "no cmake at " TALVORN_CMAKE_COMMAND;
        staged_ = stageGuide(QString::fromLatin1(GetParam().platform));
        ASSERT_TRUE(staged_->root.isValid());
        ASSERT_TRUE(staged_->problem.isEmpty()) << staged_->problem.toStdString();
#endif
    }

    std::unique_ptr<StagedGuide> staged_;
};

TEST_P(HelpStaging, HoldsNoOtherSystemsText) {
    const QStringList found = phrasesIn(staged_->dir, GetParam().absent);
    EXPECT_TRUE(found.isEmpty()) << "the " << GetParam().platform << " guide holds:\n  "
                                 << found.join(QStringLiteral("\n  ")).toStdString();
}

TEST_P(HelpStaging, KeepsItsOwnSystemsText) {
    for (const QString &phrase : GetParam().present)
        EXPECT_FALSE(phrasesIn(staged_->dir, {phrase}).isEmpty())
            << "the " << GetParam().platform << " guide lacks " << phrase.toStdString();
}

TEST_P(HelpStaging, ProjectListsEveryPageAndOnlyExistingFiles) {
    expectProjectListsEveryPageAndOnlyExistingFiles(staged_->dir);
}

TEST_P(HelpStaging, EveryLinkAndContentsEntryReachesAPageAndAnchor) {
    expectEveryLinkAndContentsEntryReachesAPageAndAnchor(staged_->dir);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, HelpStaging,
    ::testing::Values(
        StagingCase{"windows", kLinuxOnly,
                    {QStringLiteral("%TEMP%"),
                     QStringLiteral(R"(MPFS2.exe /b "C:\Users\ann\site" )"
                                    R"("C:\Users\ann\AppData\Local\Temp\talvorn-config-Ab12Cd\//" )"
                                    R"("Pages.bin")"),
                     QStringLiteral("HTML Help viewer")}},
        StagingCase{"linux", kWindowsOnly,
                    {QStringLiteral("permissions.html"), QStringLiteral("udev"),
                     QStringLiteral(R"(MPFS2.exe /b "/home/ann/site" )"
                                    R"("/tmp/talvorn-config-Ab12Cd///" "Pages.bin")")}},
        // Any other system keeps neither kind of passage.
        StagingCase{"other", kLinuxOnly + kWindowsOnly, {}}),
    [](const ::testing::TestParamInfo<StagingCase> &info) {
        return std::string(info.param.platform);
    });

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

    // Runs chmls with the help file after `arguments`, then `after`, and returns its
    // standard output. chmls locks the file it opens, so each run gets a copy of its own:
    // tests running side by side would otherwise fail to open it.
    QString chmls(const QStringList &arguments, const QStringList &after = {}) const {
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath(QStringLiteral("quorvex.chm"));
        if (!QFile::copy(chm_, copy)) {
            ADD_FAILURE() << "cannot copy " << chm_.toStdString();
            return {};
        }
        QProcess process;
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(chmls_, QStringList(arguments) << copy << after);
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

    // The project as this build staged it for its system, when the build says where.
    const QDir staged(QStringLiteral(TALVORN_HELP_STAGE_DIR));
    const HelpProject project =
        staged.exists(QStringLiteral("quorvex.hhp")) ? readHelpProject(staged) : readHelpProject();
    for (const QString &file : project.compiledFiles())
        EXPECT_EQ(inChm.count(file), 1u) << file.toStdString() << " is not in the help file";
    // chmcmd also takes in a page that is linked to but not listed: none may be.
    for (const QString &file : inChm)
        if (file.endsWith(QLatin1String(".html")) || file.endsWith(QLatin1String(".htm")))
            EXPECT_TRUE(project.files.contains(file))
                << file.toStdString() << " is in the help file but not in the project";
}

// What this build's system does not have is not in its help file, in no page, contents,
// index or search table.
TEST_F(HelpFile, HoldsNoOtherSystemsText) {
#if defined(Q_OS_WIN)
    const QStringList otherSystems = kLinuxOnly;
#elif defined(Q_OS_LINUX)
    const QStringList otherSystems = kWindowsOnly;
#else
    const QStringList otherSystems = kLinuxOnly + kWindowsOnly;
#endif
    QTemporaryDir extracted;
    ASSERT_TRUE(extracted.isValid());
    const QString folder = extracted.filePath(QStringLiteral("chm"));
    chmls({QStringLiteral("extractall")}, {folder});
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/index.html")))
        << "chmls extracted no index.html from " << chm_.toStdString();
    const QStringList found = phrasesIn(QDir(folder), otherSystems);
    EXPECT_TRUE(found.isEmpty()) << "the help file holds:\n  "
                                 << found.join(QStringLiteral("\n  ")).toStdString();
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
