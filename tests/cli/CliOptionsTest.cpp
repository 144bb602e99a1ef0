/*
 * Checks ParseCommandLine, CommandName, OutputFormat, HelpText and FindCommand; two tests instead
 * run whole command lines through CliHarness to see the exit status, the message and that nothing
 * reached the module. runParseCases takes a table of command lines. A case with error text must
 * give a message containing it, and a case without must parse cleanly and then pass its check on
 * the parsed Options. The tables cover how options take values, how short options combine, help on
 * one command, the operands of diff, pack and image list, the standard-input and format rules, and
 * the years --at accepts.
 */
#include "CliTestSupport.h"

#include "cli/CliOptions.h"

#include <QRegularExpression>

#include <functional>

using namespace talvorn;
using namespace talvorn::cli;
using namespace talvorn::test;

namespace {

// One command line: a piece of the usage error it must give, or a check of what it parsed.
struct ParseCase {
    QStringList arguments;
    QString error; // empty: must parse
    // Runs only after a parse with no error; a case that leaves it empty checks only that the line
    // parses.
    std::function<void(const Options &)> check = {};
};

void runParseCases(const std::vector<ParseCase> &cases) {
    for (const ParseCase &c : cases) {
        // The trace is set before any expectation, so each failure names its command line.
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // An error case needs only to find its text somewhere in the message, and it never runs a
        // check.
        if (!c.error.isEmpty()) {
            EXPECT_TRUE(parsed.error.contains(c.error)) << parsed.error.toStdString();
            continue;
        }
        // A failed ASSERT here returns from runParseCases, so the later cases of that table are
        // not run.
        ASSERT_EQ(parsed.error, QString());
        if (c.check)
            c.check(parsed.options);
    }
}

} // namespace

TEST(CliOptions, WaitTakesAFollowingNumberOfSeconds) {
    runParseCases({
        {{"--wait", "3", "read"}, {}, [](const Options &o) {
             EXPECT_TRUE(o.wait);
             EXPECT_EQ(o.waitSeconds, 3.0);
             EXPECT_EQ(CommandName(o.command), "read");
         }},
        {{"read", "--wait", "0.5"}, {}, [](const Options &o) { EXPECT_EQ(o.waitSeconds, 0.5); }},
        // Not a number: the wait has no end and the word is the command.
        {{"--wait", "read"}, {}, [](const Options &o) {
             EXPECT_TRUE(o.wait);
             // waitSeconds tests false here because no seconds were given.
             EXPECT_FALSE(o.waitSeconds);
             EXPECT_EQ(CommandName(o.command), "read");
         }},
        // A number is the option's, whatever it is: the option then says what is wrong
        // with it rather than taking it for a command or an option.
        {{"--wait", "0", "read"}, "--wait: '0' is not a number of seconds greater than 0"},
        {{"--wait=0", "read"}, "--wait: '0' is not a number of seconds greater than 0"},
        {{"--simulate", "99999", "list"}, "--simulate: '99999' is not a number of modules from 1"},
        {{"--simulate", "-1", "list"}, "--simulate: '-1' is not a number of modules from 1"},
        {{"--simulate", "0", "list"}, "--simulate: '0' is not a number of modules from 1"},
        {{"--timeout", "0.0001", "read"}, "--timeout: '0.0001' is not a number of seconds from 0.001"},
        {{"--timeout", "0.001", "read"}, {}, [](const Options &o) {
             // 0.001 seconds, the least --timeout takes, is held as 1 millisecond.
             EXPECT_EQ(o.timeout, std::chrono::milliseconds(1));
         }},
        // One module keeps one state file and a run writes one trace: a second is no
        // silent override.
        {{"--simulate-state", "a.json", "--simulate-state", "b.json", "read"},
         "--simulate-state is given twice ('a.json' and 'b.json')"},
        {{"--trace", "a.txt", "--trace", "b.txt", "read"}, "--trace is given twice"},
    });
}

TEST(CliOptions, ShortOptionsCombine) {
    runParseCases({
        {{"-qv", "read"}, {}, [](const Options &o) { EXPECT_TRUE(o.quiet && o.verbose); }},
        {{"read", "-vqo", "out.dat"}, {}, [](const Options &o) {
             EXPECT_TRUE(o.quiet && o.verbose);
             EXPECT_EQ(o.outputFile, "out.dat");
         }},
        {{"read", "-oout.json"}, {}, [](const Options &o) { EXPECT_EQ(o.outputFile, "out.json"); }},
        {{"-qh"}, {}, [](const Options &o) { EXPECT_EQ(CommandName(o.command), "help"); }},
        {{"-qx", "read"}, "unknown option -x"},
        // An option's value is never taken apart, whatever it starts with.
        {{"--serial", "-1", "read"}, {}, [](const Options &o) { EXPECT_EQ(o.serial, 4294967295u); }},
        {{"read", "-o", "-qv"}, {}, [](const Options &o) {
             // -qv after -o is the file name and sets neither quiet nor verbose.
             EXPECT_EQ(o.outputFile, "-qv");
             EXPECT_FALSE(o.quiet || o.verbose);
         }},
    });
}

TEST(CliOptions, HelpOnOneCommand) {
    // Builds a check that helpFor names the given words.
    const auto about = [](const QString &words) {
        return [words](const Options &o) { EXPECT_EQ(CommandName(o.helpFor), words); };
    };
    runParseCases({
        {{"help", "write"}, {}, [](const Options &o) {
             EXPECT_EQ(CommandName(o.command), "help");
             EXPECT_EQ(CommandName(o.helpFor), "write");
         }},
        {{"help", "time", "set"}, {}, about("time set")},
        {{"help", "time"}, {}, about("time read")},
        {{"help", "image"}, {}, about("image list")},
        {{"image", "--help"}, {}, about("image list")},
        {{"help"}, {}, [](const Options &o) { EXPECT_EQ(o.helpFor, nullptr); }},
        {{"help", "frob"}, "help: unknown command 'frob'"},
        {{"help", "time", "frob"}, "help: time: unknown 'frob'"},
        {{"help", "read", "extra"}, "help: unexpected argument 'extra'"},
    });
}

TEST(CliOptions, NewCommandsAndTheirOperands) {
    // Each new command's operands go to their own fields: diff's FILE to inputFile, pack's FOLDER
    // to folder and its -o to outputFile, and image list's FILE to imageFile; a missing, extra or
    // misplaced operand is a usage error.
    runParseCases({
        {{"diff", "lab.json", "--set", "ip=10.0.0.9"}, {}, [](const Options &o) {
             EXPECT_EQ(CommandName(o.command), "diff");
             EXPECT_EQ(o.inputFile, "lab.json");
             EXPECT_EQ(o.settings, QStringList{"ip=10.0.0.9"});
         }},
        {{"diff"}, "diff needs FILE.dat, FILE.json or --set"},
        {{"diff", "--verify", "a.dat"}, "--verify is not an option of diff"},
        {{"pack", "site", "-o", "site.bin"}, {}, [](const Options &o) {
             EXPECT_EQ(CommandName(o.command), "pack");
             EXPECT_EQ(o.folder, "site");
             EXPECT_EQ(o.outputFile, "site.bin");
         }},
        {{"pack", "site"}, "pack needs a FOLDER and -o FILE"},
        {{"pack", "-o", "site.bin"}, "pack needs a FOLDER and -o FILE"},
        {{"pack", "site", "-o", "-"}, "-o - is for read"},
        {{"pack", "a", "b", "-o", "x"}, "pack takes one folder"},
        {{"image", "list", "site.bin", "--json"}, {}, [](const Options &o) {
             // The two words image list make one command name.
             EXPECT_EQ(CommandName(o.command), "image list");
             EXPECT_EQ(o.imageFile, "site.bin");
             EXPECT_TRUE(o.json);
         }},
        {{"image"}, "image needs 'list'"},
        {{"image", "show", "x"}, "image: unknown 'show'; use 'image list'"},
        {{"image", "list"}, "image list needs an image FILE"},
        {{"image", "list", "a", "b"}, "image list takes one file"},
    });
}

TEST(CliOptions, StreamsPlansFormatsAndState) {
    runParseCases({
        // {serial} is text until a module's number is known.
        {{"write", "-", "--plan", "lab.csv", "--set", "device-name=lab-{serial}"}, {},
         [](const Options &o) {
             // FILE and --plan are kept as given, and "-" is kept as the text "-"; only one of the
             // two may be "-".
             EXPECT_EQ(o.inputFile, "-");
             EXPECT_EQ(o.planFile, "lab.csv");
             EXPECT_EQ(o.settings, QStringList{"device-name=lab-{serial}"});
         }},
        {{"write", "--plan", "-"}, {}, [](const Options &o) { EXPECT_EQ(o.planFile, "-"); }},
        {{"write", "-", "--plan", "-"}, "only one of FILE and --plan can be standard input"},
        {{"read", "--plan", "x.csv"}, "--plan is not an option of read"},
        {{"read", "-o", "-"}, {}, [](const Options &o) {
             // -o - with no --format is dat, since "-" has no extension to go by.
             EXPECT_EQ(o.outputFile, "-");
             EXPECT_EQ(OutputFormat(o), DataFormat::Dat);
         }},
        {{"read", "-o", "Lab.JSON"}, {}, [](const Options &o) {
             // The extension is matched without regard to case, so .JSON means json.
             EXPECT_EQ(OutputFormat(o), DataFormat::Json);
         }},
        {{"read", "-o", "lab.json", "--format", "dat"}, {}, [](const Options &o) {
             // --format overrides the extension, and it also gives standard output json in the
             // next case.
             EXPECT_EQ(OutputFormat(o), DataFormat::Dat);
         }},
        {{"read", "-o", "-", "--format=json"}, {}, [](const Options &o) {
             EXPECT_EQ(OutputFormat(o), DataFormat::Json);
         }},
        {{"read", "--format", "json"}, "--format is the form of -o's file"},
        {{"read", "-o", "x", "--format", "xml"}, "--format: 'xml' is neither dat nor json"},
        {{"read", "-o", "-", "--json"}, "both print to standard output"},
        {{"--json", "time", "set"}, {}, [](const Options &o) { EXPECT_TRUE(o.json); }},
        {{"download", "site", "--json"}, {}, [](const Options &o) { EXPECT_TRUE(o.json); }},
        {{"--simulate-state", "sim.json", "read"}, {}, [](const Options &o) {
             // --simulate-state turns simulation on by itself.
             EXPECT_TRUE(o.simulate);
             EXPECT_EQ(o.simulateStateFile, "sim.json");
         }},
        {{"--simulate-state=", "read"}, "--simulate-state needs a file name"},
        {{"--simulate-latency", "1", "read"}, {}, [](const Options &o) {
             // --simulate-latency also turns simulation on; its milliseconds run from 0 to 1000.
             EXPECT_TRUE(o.simulate);
             EXPECT_EQ(o.simulateLatency, std::chrono::milliseconds(1));
         }},
        {{"--simulate-latency", "1001", "read"},
         "--simulate-latency: '1001' is not a number of milliseconds from 0 to 1000"},
        {{"--simulate-latency=-1", "read"},
         "--simulate-latency: '-1' is not a number of milliseconds from 0 to 1000"},
    });
}

TEST(CliOptions, AtIsCheckedAgainstTheModulesYears) {
    // A value of the right form that names no real day or time gets its own reason: February
    // 2023's 28 days, month 13, hour 24. 2001-02-30 00:00 has no seconds and is refused for its
    // form before its day is looked at.
    runParseCases({
        {{"time", "set", "--at", "2000-01-01 00:00:00"}, {}, [](const Options &o) {
             EXPECT_EQ(o.at, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
         }},
        {{"time", "set", "--at", "2255-12-31T23:59:59"}, {}},
        {{"time", "set", "--at", "1999-12-31 23:59:59"},
         "--at: the year 1999 is outside the years the module's clock holds (2000 to 2255)"},
        {{"time", "set", "--at", "2256-01-01 00:00:00"}, "the year 2256 is outside"},
        {{"time", "set", "--at", "2001-02-30 00:00"}, "is not a time of the form"},
        // What is wrong with a time of the right form.
        {{"time", "set", "--at", "2023-02-29 12:00:00"},
         "--at: '2023-02-29 12:00:00' is not a date: February 2023 has 28 days"},
        {{"time", "set", "--at", "2024-13-01 12:00:00"}, "is not a date: there is no month 13"},
        {{"time", "set", "--at", "2024-01-01 24:00:00"},
         "is not a time of day: they run from 00:00:00 to 23:59:59"},
    });
}

// Refused on the command line: exit 1, the reason, and not one report sent.
TEST(CliOptions, RefusalsSendNothing) {
    struct Case {
        QStringList arguments;
        QString err;
    };
    // The last two cases refuse settings the module cannot hold, naming the field, the character
    // and its code point.
    const Case cases[] = {
        {{"time", "set", "--at", "1999-12-31 23:59:59"}, "(2000 to 2255)"},
        {{"help", "frob"}, "help: unknown command 'frob'"},
        {{"write", "--set", QString::fromUtf8("device-name=日本語")},
         QString::fromUtf8("Device Name holds the character \"日\" (U+65E5)")},
        {{"write", "--set", QString::fromUtf8("password=pass✓")},
         QString::fromUtf8("Password holds the character \"✓\" (U+2713)")},
    };
    for (const Case &c : cases) {
        // A fresh harness for each case, so the module's reports come from this run alone.
        CliHarness h;
        const CliResult result = h.run(c.arguments);
        EXPECT_EQ(result.exit, kExitUsage) << result;
        EXPECT_TRUE(result.err.contains(c.err)) << result;
        EXPECT_TRUE(h.module->reportsReceived().empty()) << result;
    }
}

TEST(CliOptions, HelpCommandPrintsThatCommandsHelp) {
    CliHarness h;
    const CliResult write = h.run({"help", "write"});
    EXPECT_EQ(write.exit, kExitDone);
    EXPECT_TRUE(write.out.startsWith("Usage: talvorn-cli write")) << write;
    // The help text gives each field's limit, here device-name's 31 bytes.
    EXPECT_TRUE(write.out.contains("device-name (at most 31 bytes)")) << write;
    // write --help prints the same text as help write.
    EXPECT_EQ(h.run({"write", "--help"}).out, write.out);
    EXPECT_TRUE(h.run({"help", "pack"}).out.startsWith("Usage: talvorn-cli pack FOLDER -o FILE"));
}

// -o means one thing to read and another to pack: each command's help says its own.
TEST(CliOptions, EachCommandsHelpSaysWhatItsOutputIs) {
    // HelpText of FindCommand gives the text directly, with no command line to parse.
    const QString read = HelpText(FindCommand("read"));
    const QString pack = HelpText(FindCommand("pack"));
    EXPECT_TRUE(read.contains("also save the configuration to FILE")) << read.toStdString();
    EXPECT_FALSE(read.contains("image file to write")) << read.toStdString();
    // pack's help puts -o and --output on one line, with the image file's description after the
    // spaces.
    EXPECT_TRUE(pack.contains(QRegularExpression("-o, --output FILE +the image file to write")))
        << pack.toStdString();
    EXPECT_FALSE(pack.contains("configuration to FILE")) << pack.toStdString();
    // --output= is the long spelling of -o, and list has no -o at all.
    runParseCases({
        {{"pack", "site", "--output=site.bin"}, {}, [](const Options &o) {
             EXPECT_EQ(o.outputFile, "site.bin");
         }},
        {{"list", "-o", "x"}, "-o is not an option of list"},
    });
}
