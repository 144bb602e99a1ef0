#include "cli/CliOptions.h"
#include "cli/ShellCompletion.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace talvorn::cli;

namespace {

const QString kCompletionFolder = QStringLiteral(TALVORN_SOURCE_DIR "/packaging/completion/");

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the bash completion for the words of a command line (the last one being completed)
// and gives what it offers.
QStringList bashOffers(const QStringList &words) {
    QString line;
    for (const QString &word : words)
        line += QStringLiteral("'%1' ").arg(word);
    const QString script =
        QStringLiteral("source '%1talvorn-cli'\n"
                       "COMP_WORDS=(talvorn-cli %2)\nCOMP_CWORD=%3\n"
                       "_talvorn_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
            .arg(kCompletionFolder, line)
            .arg(words.size());
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script});
    bash.waitForFinished(10000);
    return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// The shipped scripts are exactly what the option table makes: an option added to the
// parser and --help reaches both shells, or this fails.
TEST(ShellCompletion, ShippedScriptsAreMadeFromTheOptionTable) {
    const std::pair<QString, QString> scripts[] = {
        {QStringLiteral("talvorn-cli"), BashCompletion()},
        {QStringLiteral("_talvorn-cli"), ZshCompletion()},
    };
    for (const auto &[name, made] : scripts) {
        if (readText(kCompletionFolder + name) == made)
            continue;
        // Left beside the test for whoever changed the table to copy over.
        QFile fresh(QDir::current().filePath(name));
        if (fresh.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fresh.write(made.toUtf8());
        ADD_FAILURE() << "packaging/completion/" << name.toStdString()
                      << " is not what the option table makes; the new one is at "
                      << QFileInfo(fresh).absoluteFilePath().toStdString();
    }
}

TEST(ShellCompletion, BashOffersEachCommandsOwnOptions) {
#ifdef _WIN32
    GTEST_SKIP() << "no bash to complete in";
#endif
    struct Case {
        QStringList words;
        QStringList offered;     // all of these
        QStringList notOffered;  // none of these
    };
    const Case cases[] = {
        {{"d"}, {"diff", "download"}, {"read"}},
        {{"image", ""}, {"list"}, {}},
        {{"read", "--"}, {"--output", "--format", "--json", "--simulate-state"}, {"--set"}},
        {{"read", "--format", ""}, {"dat", "json"}, {}},
        {{"--serial", "12", "diff", "--"}, {"--set", "--plan"}, {"--verify", "--format"}},
        {{"write", "--set", "dev"}, {"device-name="}, {}},
        {{"pack", "-"}, {"-o", "--json"}, {"--image"}},
        {{"time", "set", "--"}, {"--at"}, {"--image"}},
        {{"help", "i"}, {"image"}, {}},
    };
    for (const Case &c : cases) {
        const QStringList offers = bashOffers(c.words);
        for (const QString &word : c.offered)
            EXPECT_TRUE(offers.contains(word))
                << c.words.join(' ').toStdString() << " lacks " << word.toStdString() << ": "
                << offers.join(' ').toStdString();
        for (const QString &word : c.notOffered)
            EXPECT_FALSE(offers.contains(word))
                << c.words.join(' ').toStdString() << " offers " << word.toStdString();
    }
}

TEST(ShellCompletion, ZshLoadsTheScript) {
    const QString zsh = QStandardPaths::findExecutable(QStringLiteral("zsh"));
    if (zsh.isEmpty())
        GTEST_SKIP() << "zsh is not installed";
    QProcess check;
    check.start(zsh, {QStringLiteral("-n"), kCompletionFolder + QStringLiteral("_talvorn-cli")});
    ASSERT_TRUE(check.waitForFinished(10000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
}

// Every option of the table appears in the help of each command it belongs to, and the
// help fits a terminal of 80 columns.
TEST(ShellCompletion, HelpNamesEveryOptionOfItsCommand) {
    for (const CommandInfo &info : CommandTable()) {
        const QString help = HelpText(info.command);
        for (const OptionInfo *option : OptionsOf(info.command))
            for (const QString &name : option->names)
                EXPECT_TRUE(help.contains(name))
                    << info.name.toStdString() << " help lacks " << name.toStdString();
        for (const QString &line : help.split('\n'))
            EXPECT_LE(line.size(), 80) << info.name.toStdString() << ": " << line.toStdString();
    }
}

// The manual page names every command, option and exit status the program has.
TEST(CommandLineDocs, ManPageNamesEveryCommandOptionAndStatus) {
    QString page = readText(QStringLiteral(TALVORN_SOURCE_DIR "/packaging/talvorn-cli.1"));
    ASSERT_FALSE(page.isEmpty());
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    for (const CommandInfo &info : CommandTable())
        EXPECT_TRUE(page.contains(QStringLiteral(".B ") + info.name))
            << "talvorn-cli.1 lacks the command " << info.name.toStdString();
    for (const OptionInfo &option : OptionTable())
        for (const QString &name : option.names)
            EXPECT_TRUE(page.contains(name)) << "talvorn-cli.1 lacks " << name.toStdString();
    for (int status = kExitDone; status <= kExitDiffers; ++status)
        EXPECT_TRUE(page.contains(QStringLiteral(".TP\n.B %1\n").arg(status)))
            << "talvorn-cli.1 lacks exit status " << status;
}

// One version: the release's, in both manual pages and the guide (the window's title keeps
// the module program's own "1.02").
TEST(CommandLineDocs, ManPagesAndGuideNameTheRelease) {
    const QString release = QStringLiteral(TALVORN_VERSION);
    const std::pair<const char *, QString> pages[] = {
        {"packaging/talvorn-cli.1", QStringLiteral("\"talvorn-config %1\"").arg(release)},
        {"packaging/talvorn-config.1", QStringLiteral("\"talvorn-config %1\"").arg(release)},
        {"help/index.html", QStringLiteral("release\n%1").arg(release)},
        {"help/commandline.html", QStringLiteral("talvorn-config %1").arg(release)},
    };
    for (const auto &[name, text] : pages)
        EXPECT_TRUE(readText(QStringLiteral(TALVORN_SOURCE_DIR "/") + name).contains(text))
            << name << " does not name " << text.toStdString();
    EXPECT_TRUE(readText(QStringLiteral(TALVORN_SOURCE_DIR "/packaging/talvorn-cli.1"))
                    .contains(".SH SEE ALSO\n.BR talvorn-config (1)"));
    EXPECT_TRUE(readText(QStringLiteral(TALVORN_SOURCE_DIR "/packaging/talvorn-config.1"))
                    .contains(".SH SEE ALSO\n.BR talvorn-cli (1)"));
}
