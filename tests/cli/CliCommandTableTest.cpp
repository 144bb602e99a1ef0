#include "CliTestSupport.h"

#include "cli/CliOptions.h"

#include <atomic>
#include <csignal>

using namespace talvorn;
using namespace talvorn::cli;
using namespace talvorn::test;

// The parser counts each command's operands by its entry: one too many, or none where one
// is needed, is a usage error that names the command, whatever the command.
TEST(CliCommandTable, OperandsAreCheckedFromEachEntry) {
    for (const CommandInfo &info : CommandTable()) {
        if (!info.handler)
            continue; // help: its operand is a command, read by the help's own rules
        SCOPED_TRACE(info.name.toStdString());
        const QStringList words = info.name.split(' ');
        QStringList tooMany = words;
        for (int i = 0; i <= info.operands.max; ++i)
            tooMany << QStringLiteral("x%1").arg(i);
        const QString error = ParseCommandLine(tooMany).error;
        if (info.operands.max == 0)
            EXPECT_EQ(error, "unexpected argument 'x0'");
        else
            EXPECT_EQ(error, info.name + " takes one " + info.operands.noun);
        if (info.operands.min > 0) {
            EXPECT_EQ(ParseCommandLine(words).error, info.name + " needs " + info.operands.needs);
            // An empty operand is none.
            EXPECT_EQ(ParseCommandLine(words + QStringList{""}).error,
                      info.name + " needs " + info.operands.needs);
        }
    }
}

// The option table names the commands an option belongs to by their words, and the code
// names help so: a word that is no command of the table (a typo, a renamed command) would
// leave the option belonging to nothing, unnoticed until someone types it.
TEST(CliCommandTable, EveryCommandNamedByItsWordsIsInTheTable) {
    for (const OptionInfo &option : OptionTable())
        for (const QString &words : option.commands)
            EXPECT_NE(FindCommand(words), nullptr)
                << option.names.join(", ").toStdString() << " names '" << words.toStdString()
                << "', which is no command";
    EXPECT_TRUE(IsHelp(FindCommand(QLatin1String(kHelpCommand))));
}

// A stop (Ctrl-C) after the first exchange says what the conversation under way leaves:
// the read a write starts with has changed nothing; the write itself may have left part of
// the record.
TEST(CliCommandTable, AStopSaysWhatTheConversationUnderWayLeaves) {
    struct Case {
        const char *name;
        QStringList arguments; // the data file, when there is one, goes last
        bool dataFile;
        QString leaves;
    };
    const Case cases[] = {
        {"write --set reads first",
         {"write", "--set", "ip=10.0.0.9"},
         false,
         "Read From TALVORN: stopped after report 1"},
        {"write --set reads first",
         {"write", "--set", "ip=10.0.0.9"},
         false,
         "and its reply; nothing on the module was changed"},
        {"write FILE.dat writes at once",
         {"write"},
         true,
         "Write To TALVORN: stopped after report 1"},
        {"write FILE.dat writes at once",
         {"write"},
         true,
         "and its reply; the module may hold part of the new configuration: write it again"},
        {"time set",
         {"time", "set"},
         false,
         "the module's clock may or may not be set: set it again"},
        {"read", {"read"}, false, "nothing on the module was changed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CliHarness h;
        std::atomic<int> stop{0};
        h.env.stopSignal = &stop;
        // Asked to stop while the module answers its first report.
        h.module->setResponder([&stop](const HidReport &) {
            stop = SIGINT;
            return std::optional<HidReport>();
        });
        QStringList arguments = c.arguments;
        if (c.dataFile) {
            ServerConfig defaults;
            SetConfigDefaults(defaults);
            arguments << h.writeDat(QStringLiteral("lab.dat"), ConfigToForm(defaults));
        }
        const CliResult result = h.run(arguments);
        EXPECT_EQ(result.exit, 128 + SIGINT) << result;
        EXPECT_TRUE(result.err.contains(c.leaves)) << result;
        EXPECT_EQ(h.module->reportCount(), 1) << result;
    }
}
