#include "cli/CliOptions.h"
#include "cli/ManualPage.h"
#include "cli/ShellCompletion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn::cli;

namespace {

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The scripts as the build writes them (talvorn_cli_docs), in a folder of the tests' own.
QString completionFolder() {
    static QTemporaryDir folder;
    static const bool written = [] {
        for (const auto &[name, text] : {std::pair{"talvorn-cli", BashCompletion()},
                                         std::pair{"_talvorn-cli", ZshCompletion()}}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
                return false;
        }
        return true;
    }();
    return written ? folder.path() + QLatin1Char('/') : QString();
}

// The manual page as the build makes it from its template.
QString manualPage() {
    return ManualPage(readText(QStringLiteral(TALVORN_SOURCE_DIR "/packaging/talvorn-cli.1.in")));
}

// The words bash hands a completion: it also breaks a word at ':' and '=', each break a
// word of its own ("sim:t" is "sim" ":" "t").
QStringList bashWords(const QStringList &typed) {
    static const QRegularExpression piece(QStringLiteral("[:=]+|[^:=]+"));
    QStringList words;
    for (const QString &word : typed) {
        if (word.isEmpty())
            words << QString();
        for (auto it = piece.globalMatch(word); it.hasNext();)
            words << it.next().captured();
    }
    return words;
}

// Runs the bash completion (plain bash, no bash-completion package) for the words of a
// command line, the last one being completed, in `folder`, and gives what it offers.
QStringList bashOffers(const QStringList &typed, const QString &folder = {},
                       const QString &program = QStringLiteral("talvorn-cli")) {
    QString line;
    const QStringList words = bashWords(typed);
    for (const QString &word : words)
        line += QStringLiteral("'%1' ").arg(word);
    const QString script = QStringLiteral("source '%1talvorn-cli'\n"
                                          "COMP_WORDS=('%2' %3)\nCOMP_CWORD=%4\n"
                                          "_talvorn_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
                               .arg(completionFolder(), program, line)
                               .arg(words.size());
    QProcess bash;
    if (!folder.isEmpty())
        bash.setWorkingDirectory(folder);
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script});
    bash.waitForFinished(20000);
    return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

struct OfferCase {
    QStringList words;
    QStringList offered;    // all of these
    QStringList notOffered; // none of these
};

void expectOffers(const OfferCase &c, const QStringList &offers) {
    for (const QString &word : c.offered)
        EXPECT_TRUE(offers.contains(word))
            << c.words.join(' ').toStdString() << " lacks " << word.toStdString() << ": "
            << offers.join(' ').toStdString();
    for (const QString &word : c.notOffered)
        EXPECT_FALSE(offers.contains(word))
            << c.words.join(' ').toStdString() << " offers " << word.toStdString();
}

} // namespace

// Every command and every option of the tables reaches both completions and the manual
// page's synopsis, command and option lists: a new entry cannot miss one of them.
TEST(CommandLineDocs, GeneratedListsCoverEveryTableEntry) {
    const QString bash = BashCompletion();
    const QString zsh = ZshCompletion();
    QString page = manualPage();
    ASSERT_FALSE(page.isEmpty()) << "the template lacks a list's placeholder";
    EXPECT_FALSE(page.contains('@')) << "a placeholder is left in the page";
    const QString synopsis = page.section(".SH SYNOPSIS\n", 1).section(".SH ", 0, 0);
    const QString commands = page.section(".SH COMMANDS\n", 1).section(".SH ", 0, 0);
    const QString options = page.section(".SH OPTIONS\n", 1).section(".SH ", 0, 0);
    for (const CommandInfo &info : CommandTable()) {
        SCOPED_TRACE(info.name.toStdString());
        const QString pattern = info.name.contains(' ') ? '"' + info.name + '"' : info.name;
        EXPECT_TRUE(bash.contains("        " + pattern + ")"));
        EXPECT_TRUE(zsh.contains("                " + pattern + ")"));
        EXPECT_TRUE(synopsis.contains(".B " + info.name + "\n"));
        EXPECT_TRUE(commands.contains(".TP\n.B " + info.name + "\n" + info.manual + "\n"));
        EXPECT_FALSE(info.manual.isEmpty());
    }
    for (const OptionInfo &option : OptionTable()) {
        EXPECT_FALSE(option.manual.isEmpty()) << option.names.join(' ').toStdString();
        EXPECT_TRUE(options.contains(option.manual)) << option.names.join(' ').toStdString();
        for (const QString &name : option.names) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(bash.contains(name));
            EXPECT_TRUE(zsh.contains(name));
            EXPECT_TRUE(options.contains(QString(name).replace("-", "\\-")));
        }
    }
}

// Usage lines become roff: options and literal words bold, what to fill in italic.
TEST(CommandLineDocs, UsageBecomesRoff) {
    const std::pair<QString, QString> cases[] = {
        {"[-o FILE] [--format dat|json]",
         "[\\fB\\-o\\fR \\fIFILE\\fR] [\\fB\\-\\-format\\fR \\fBdat\\fR|\\fBjson\\fR]"},
        {"(FOLDER | --image FILE)", "(\\fIFOLDER\\fR | \\fB\\-\\-image\\fR \\fIFILE\\fR)"},
        {"[FILE.json | -] [--set FIELD=VALUE ...]",
         "[\\fIFILE.json\\fR | \\fB\\-\\fR] [\\fB\\-\\-set\\fR \\fIFIELD=VALUE\\fR ...]"},
        {"[--at \"YYYY-MM-DD HH:MM:SS\"]",
         "[\\fB\\-\\-at\\fR \\fI\"YYYY\\-MM\\-DD HH:MM:SS\"\\fR]"},
    };
    for (const auto &[usage, roff] : cases)
        EXPECT_EQ(UsageAsRoff(usage), roff);
}

// The page the build makes is roff that man renders without a warning.
TEST(CommandLineDocs, ManualPageRendersCleanly) {
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        GTEST_SKIP() << "groff is not installed";
    QProcess render;
    render.start(groff, {"-man", "-Tutf8", "-ww", "-z"});
    render.write(manualPage().toUtf8());
    render.closeWriteChannel();
    ASSERT_TRUE(render.waitForFinished(20000));
    EXPECT_EQ(render.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(render.readAllStandardError()), QString());
}

TEST(ShellCompletion, BashOffersEachCommandsOwnOptions) {
#ifdef _WIN32
    GTEST_SKIP() << "no bash to complete in";
#endif
    const OfferCase cases[] = {
        {{"d"}, {"diff", "download"}, {"read"}},
        {{"image", ""}, {"list"}, {}},
        {{"read", "--"}, {"--output", "--format", "--json", "--simulate-state"}, {"--set"}},
        {{"read", "--format", ""}, {"dat", "json"}, {}},
        {{"read", "--format="}, {"dat", "json"}, {}},
        {{"--serial", "12", "diff", "--"}, {"--set", "--plan"}, {"--verify", "--format"}},
        {{"write", "--set", "dev"}, {"device-name="}, {}},
        {{"pack", "-"}, {"-o", "--json"}, {"--image"}},
        {{"time", "set", "--"}, {"--at"}, {"--image"}},
        {{"help", "i"}, {"image"}, {}},
    };
    for (const OfferCase &c : cases)
        expectOffers(c, bashOffers(c.words));
}

// Each operand and file option offers the files it takes, and folders to go into, with no
// help from the bash-completion package (whose extended patterns plain bash lacks).
TEST(ShellCompletion, BashOffersTheFilesEachOperandTakes) {
#ifdef _WIN32
    GTEST_SKIP() << "no bash to complete in";
#endif
    QTemporaryDir folder;
    for (const char *name :
         {"lab.dat", "LAB2.DAT", "lab.json", "my lab.dat", "notes.txt", "plan.csv"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("site"));
    const OfferCase cases[] = {
        {{"write", ""},
         {"lab.dat", "LAB2.DAT", "lab.json", "my lab.dat", "site"},
         {"notes.txt", "plan.csv"}},
        {{"diff", "l"}, {"lab.dat", "lab.json"}, {"LAB2.DAT", "notes.txt"}},
        {{"write", "--plan", ""}, {"plan.csv", "site"}, {"lab.dat", "notes.txt"}},
        {{"write", "--plan=p"}, {"plan.csv"}, {}},
        {{"download", ""}, {"site"}, {"lab.dat"}},
        {{"pack", "site", "-o", "n"}, {"notes.txt"}, {}},
        {{"image", "list", ""}, {"notes.txt", "lab.dat", "site"}, {}},
        {{"--simulate-state", "l"}, {"lab.dat", "lab.json"}, {}},
    };
    for (const OfferCase &c : cases)
        expectOffers(c, bashOffers(c.words, folder.path()));
}

// --device and --serial offer the modules that 'list' shows with the options already typed,
// a simulated one included; bash replaces only what follows the ':' of sim:.
TEST(ShellCompletion, BashOffersTheModulesTheSameOptionsList) {
#ifdef _WIN32
    GTEST_SKIP() << "no bash to complete in";
#endif
    const QString program =
        qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") + QStringLiteral("/talvorn-cli");
    QTemporaryDir folder;
    const OfferCase cases[] = {
        {{"--simulate", "--device", ""}, {"sim:talvorn-0"}, {}},
        {{"--simulate", "read", "--device", "sim:"}, {"talvorn-0"}, {"sim:talvorn-0"}},
        {{"--simulate", "read", "--device=sim:t"}, {"talvorn-0"}, {}},
        {{"--simulate-state", "state.json", "time", "read", "--device", ""}, {"sim:talvorn-0"}, {}},
        {{"--device", ""}, {}, {"sim:talvorn-0"}},
        {{"--simulate", "--serial", ""}, {"74565"}, {"sim:talvorn-0", "-"}},
        {{"--simulate", "--serial=7"}, {"74565"}, {}},
        // --simulate N: every one of the N, and the count is no operand of the list.
        {{"--simulate", "3", "--serial", ""}, {"74565", "74566", "74567"}, {"3"}},
        {{"--simulate=2", "read", "--device", ""}, {"sim:talvorn-0", "sim:talvorn-1"}, {}},
    };
    for (const OfferCase &c : cases)
        expectOffers(c, bashOffers(c.words, folder.path(), program));
    // Asking for the list leaves the simulated module's state file alone.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("state.json")));
}

TEST(ShellCompletion, ZshLoadsTheScript) {
    const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    if (zsh.isEmpty())
        GTEST_SKIP() << "zsh is not installed";
    QProcess check;
    check.start(zsh, {QStringLiteral("-n"), completionFolder() + QStringLiteral("_talvorn-cli")});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

// Every option of the table appears in the help of each command it belongs to, and the
// help fits a terminal of 80 columns.
TEST(ShellCompletion, HelpNamesEveryOptionOfItsCommand) {
    for (const CommandInfo &info : CommandTable()) {
        const QString help = HelpText(&info);
        for (const OptionInfo *option : OptionsOf(&info))
            for (const QString &name : option->names)
                EXPECT_TRUE(help.contains(name))
                    << info.name.toStdString() << " help lacks " << name.toStdString();
        for (const QString &line : help.split('\n'))
            EXPECT_LE(line.size(), 80) << info.name.toStdString() << ": " << line.toStdString();
    }
}

// The manual page names every command, option and exit status the program has.
TEST(CommandLineDocs, ManPageNamesEveryCommandOptionAndStatus) {
    QString page = manualPage();
    ASSERT_FALSE(page.isEmpty());
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    for (const CommandInfo &info : CommandTable())
        EXPECT_TRUE(page.contains(QStringLiteral(".B ") + info.name))
            << "talvorn-cli.1 lacks the command " << info.name.toStdString();
    for (const OptionInfo &option : OptionTable())
        for (const QString &name : option.names)
            EXPECT_TRUE(page.contains(name)) << "talvorn-cli.1 lacks " << name.toStdString();
    for (int status = kExitDone; status <= kExitSomeFailed; ++status)
        EXPECT_TRUE(page.contains(QStringLiteral(".TP\n.B %1\n").arg(status)))
            << "talvorn-cli.1 lacks exit status " << status;
    EXPECT_TRUE(page.contains(".TP\n.BR 130 \", \" 143\n")) << "talvorn-cli.1 lacks 130, 143";
}

// The README's section on talvorn-cli names every option too, and every exit status.
TEST(CommandLineDocs, ReadmeNamesEveryOptionAndStatus) {
    const QString readme = readText(QStringLiteral(TALVORN_SOURCE_DIR "/README.md"));
    const qsizetype from = readme.indexOf("## talvorn-cli");
    // Lines joined: a name or a status may be broken over two.
    const QString section = readme.mid(from, readme.indexOf("\n## ", from + 1) - from).simplified();
    ASSERT_FALSE(section.isEmpty());
    for (const OptionInfo &option : OptionTable())
        for (const QString &name : option.names)
            EXPECT_TRUE(section.contains(QRegularExpression(
                QStringLiteral("[`/ (\\[]%1[`/ =\\]]").arg(QRegularExpression::escape(name)))))
                << "the README lacks " << name.toStdString();
    for (const char *status : {"0 done", "1 usage", "2 no module", "3 the", "4 a file", "5 the",
                               "6 TALVORN", "7 `diff`", "8 `provision`", "130 or 143"})
        EXPECT_TRUE(section.contains(QString::fromLatin1(status))) << status;
}

// Exit status 1 and 4 follow one rule, said alike in --help, the manual page and the README:
// a bad field or value is 1 from any source, 4 is a file that cannot be read or parsed.
TEST(CommandLineDocs, ExitStatusOneAndFourSayOneRuleEverywhere) {
    const QString readme = readText(QStringLiteral(TALVORN_SOURCE_DIR "/README.md"));
    const qsizetype from = readme.indexOf("## talvorn-cli");
    QString page = manualPage();
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const std::pair<const char *, QString> docs[] = {
        {"--help", HelpText(nullptr).simplified()},
        {"talvorn-cli.1", page.simplified()},
        {"README.md", readme.mid(from, readme.indexOf("\n## ", from + 1) - from).simplified()},
    };
    for (const auto &[name, text] : docs)
        for (const char *rule :
             {"a record that fails the checks, whichever source gives it", "a JSON file, a plan, a",
              "parsed or written (not found, not JSON, too large, a key twice, a full or "
              "read-only disk", "standard output could not be written",
              "or at once while a report waits for its reply"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(rule))) << name << " lacks: " << rule;
}

// A .dat file's size is said one way: the file's 168 bytes, header and record, in write's
// --help, the manual page and the README.
TEST(CommandLineDocs, DataFileSizeIsSaidOneWayEverywhere) {
    const QString readme = readText(QStringLiteral(TALVORN_SOURCE_DIR "/README.md"));
    QString page = manualPage();
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const std::pair<const char *, QString> docs[] = {
        {"write --help", HelpText(FindCommand(QStringLiteral("write"))).simplified()},
        {"talvorn-cli.1", page.simplified()},
        {"README.md", readme.simplified()},
    };
    for (const auto &[name, text] : docs) {
        EXPECT_TRUE(text.contains("168 bytes") &&
                    text.contains("a 36-byte header and the 132-byte record"))
            << name;
        EXPECT_FALSE(text.contains("shorter than its 132-byte record")) << name;
    }
}

// A plan from a spreadsheet: saved as Excel's "CSV UTF-8 (comma delimited)", since its plain
// "CSV" is in the ANSI code page and, in many locales, separated by semicolons, both of
// which the plan reader refuses. Said alike in write's --help, the manual page, the README
// and the guide's command-line page.
TEST(CommandLineDocs, PlanFromASpreadsheetIsSaidAlikeEverywhere) {
    const QString readme = readText(QStringLiteral(TALVORN_SOURCE_DIR "/README.md"));
    const qsizetype from = readme.indexOf("## talvorn-cli");
    QString page = manualPage();
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const std::pair<const char *, QString> docs[] = {
        {"write --help", HelpText(FindCommand(QStringLiteral("write"))).simplified()},
        {"talvorn-cli.1", page.simplified()},
        {"README.md", readme.mid(from, readme.indexOf("\n## ", from + 1) - from).simplified()},
        {"help/commandline.html",
         readText(QStringLiteral(TALVORN_SOURCE_DIR "/help/commandline.html")).simplified()},
    };
    const QString sentence = QStringLiteral(
        "Save a plan from a spreadsheet as \"CSV UTF-8 (comma delimited)\"; a file separated "
        "by semicolons or in another encoding is refused.");
    for (const auto &[name, text] : docs)
        EXPECT_TRUE(text.contains(sentence)) << name << " lacks: " << sentence.toStdString();
}

// One version: the release's, in both manual pages and the guide (the window's title keeps
// the module program's own "1.02").
TEST(CommandLineDocs, ManPagesAndGuideNameTheRelease) {
    const QString release = QStringLiteral(TALVORN_VERSION);
    const std::pair<const char *, QString> pages[] = {
        {"packaging/talvorn-cli.1.in", QStringLiteral("\"talvorn-config %1\"").arg(release)},
        {"packaging/talvorn-config.1", QStringLiteral("\"talvorn-config %1\"").arg(release)},
        {"help/index.html", QStringLiteral("release\n%1").arg(release)},
        {"help/commandline.html", QStringLiteral("talvorn-config %1").arg(release)},
    };
    for (const auto &[name, text] : pages)
        EXPECT_TRUE(readText(QStringLiteral(TALVORN_SOURCE_DIR "/") + name).contains(text))
            << name << " does not name " << text.toStdString();
    EXPECT_TRUE(readText(QStringLiteral(TALVORN_SOURCE_DIR "/packaging/talvorn-cli.1.in"))
                    .contains(".SH SEE ALSO\n.BR talvorn-config (1)"));
    EXPECT_TRUE(readText(QStringLiteral(TALVORN_SOURCE_DIR "/packaging/talvorn-config.1"))
                    .contains(".SH SEE ALSO\n.BR talvorn-cli (1)"));
}
