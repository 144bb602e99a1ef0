/*
 * Runs talvorn-cli command lines through a harness against the simulated module and checks the
 * exit status, standard output and standard error. Table-driven cases go through runCases, which
 * gives each case its own harness and optional set-up. Other tests run several lines on one
 * harness, so what one line leaves on the module, such as a written address, is seen by the next.
 * The exit statuses checked are 0 for success, 1 for usage errors, 2 when no module is found or
 * opened, 3 for a refusing module and 4 for a trace file that cannot be opened.
 */
#include "CliTestSupport.h"

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// One command line against the simulated module: its exit status and a piece of what it
// must print. An empty expectation is not checked.
struct CommandCase {
    QStringList arguments;
    int exit;
    // Matched with contains, so any piece of the output will do; an empty string is contained in
    // every output.
    QString out;
    QString err;
    // Runs on the fresh harness before the command, for example to clear the bus or pin the clock.
    std::function<void(CliHarness &)> setUp = {};
};

void runCases(const std::vector<CommandCase> &cases) {
    for (const CommandCase &c : cases) {
        // A new harness per case, so a write in one case never changes what the next one reads.
        CliHarness h;
        if (c.setUp)
            c.setUp(h);
        const CliResult result = h.run(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.exit, c.exit) << label << "\n" << result;
        EXPECT_TRUE(result.out.contains(c.out)) << label << "\n" << result;
        EXPECT_TRUE(result.err.contains(c.err)) << label << "\n" << result;
        // Only exit 1 is held to sending nothing; the other statuses are not checked for it here.
        if (c.exit == 1) { // a usage error never reaches the module
            EXPECT_TRUE(h.module->reportsReceived().empty()) << label;
        }
    }
}

void fixedModuleClock(CliHarness &h, const QDateTime &clock) {
    // The host clock is pinned to one moment, so the module's clock reads the given value whenever
    // the test runs; time read then prints exactly 2011-01-02 03:04:05.
    const QDateTime host(QDate(2020, 1, 1), QTime(0, 0));
    h.module->setHostClock([host] { return host; });
    h.module->setClock(clock);
}

} // namespace

TEST(CliCommands, EachCommandAgainstTheSimulatedModule) {
    // Each expected output is a piece of stdout: list and read print aligned columns, time set
    // without --at prints the harness's PC time, and each help line names the options and limits
    // of its command.
    runCases({
        {{"list"},
         0,
         "DEVICE         REVISION  STATE         SERIAL      APPWARE\n"
         "sim:talvorn-0  0003      running       74565       Web Server 1.0 (simulated)\n",
         ""},
        {{"list", "--json"},
         0,
         "[\n  {\n    \"device\": \"sim:talvorn-0\",\n    \"revision\": \"0003\",\n"
         "    \"state\": \"running\",\n    \"serial\": 74565,\n"
         "    \"appware\": \"Web Server 1.0 (simulated)\"\n  }\n]\n",
         ""},
        {{"read"},
         0,
         "device              sim:talvorn-0\n"
         "appware             Web Server 1.0 (simulated)\n"
         "serial              74565\n"
         "mac                 02.00.00.12.34.56\n"
         "ip                  192.168.1.50\n"
         "gateway             192.168.1.1\n"
         "submask             255.255.255.0\n"
         "device-name         TALVORN-SIM\n"
         "ethernet-name       TALVORNSIM\n"
         "http-port           80\n"
         "user-name           admin\n"
         "password            talvorn\n"
         "dhcp                off\n"
         "protected-password  off\n"
         "all-password        off\n",
         ""},
        {{"read", "--json"},
         0,
         "  \"mac\": \"02.00.00.12.34.56\",\n  \"ip\": \"192.168.1.50\",\n",
         ""},
        {{"time", "read"},
         0,
         "2011-01-02 03:04:05\n",
         "",
         [](CliHarness &h) { fixedModuleClock(h, QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5))); }},
        // The PC's clock by default, milliseconds dropped.
        {{"time", "set"},
         0,
         "2012-06-05 10:20:30\n",
         "",
         [](CliHarness &h) { fixedModuleClock(h, QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5))); }},
        {{"time", "set", "--at", "2001-02-03 04:05:06"},
         0,
         "2001-02-03 04:05:06\n",
         "",
         [](CliHarness &h) { fixedModuleClock(h, QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5))); }},
        {{"write", "--set", "device-name=Lab-3"},
         0,
         "Wrote the configuration to sim:talvorn-0 (serial number 74565)\n",
         ""},
        {{"--version"}, 0, "talvorn-cli ", ""},
        {{"--help"}, 0, "  5  the module stopped answering or was unplugged; the message says what\n", ""},
        {{"write", "--help"}, 0, "--verify", ""},
        {{"help", "time", "set"}, 0, "--at TIME", ""},
        {{"download", "-h"}, 0, "131000 bytes", ""},
    });
}

// Every result opens with the module and closes with the conversation's own members, in
// that order, the command's framing (the image sent) between them.
TEST(CliCommands, JsonResultsKeepTheirMemberOrder) {
    // One harness serves every line, with the module clock pinned, so the time members are fixed
    // values.
    CliHarness h;
    fixedModuleClock(h, QDateTime(QDate(2011, 1, 2), QTime(3, 4, 5)));
    // A 1000-byte file of 'x' bytes; the size member and the download message both report 1000.
    const QString image = h.writeText("small.bin", QByteArray(1000, 'x'));
    const struct {
        QStringList arguments;
        QString out;
    } cases[] = {
        {{"time", "read", "--json"},
         "{\n  \"device\": \"sim:talvorn-0\",\n  \"serial\": 74565,\n  \"set\": false,\n"
         "  \"time\": \"2011-01-02 03:04:05\"\n}\n"},
        {{"time", "set", "--at", "2001-02-03 04:05:06", "--json"},
         "{\n  \"device\": \"sim:talvorn-0\",\n  \"serial\": 74565,\n  \"set\": true,\n"
         "  \"time\": \"2001-02-03 04:05:06\"\n}\n"},
        {{"download", "--any-format", "--image", image, "--json"},
         QStringLiteral("{\n  \"device\": \"sim:talvorn-0\",\n  \"serial\": 74565,\n"
                        "  \"image\": \"%1\",\n  \"size\": 1000\n}\n")
             .arg(image)},
        {{"download", "--any-format", "--image", image},
         "Downloaded 1000 bytes to sim:talvorn-0 (serial number 74565)\n"},
    };
    for (const auto &c : cases) {
        const CliResult result = h.run(c.arguments);
        EXPECT_EQ(result.exit, 0) << result;
        // The whole of stdout is compared, so a member moved out of place fails even though the
        // JSON means the same.
        EXPECT_EQ(result.out, c.out) << result;
    }
}

// A refusing module exits 3 and the message names the device; a bus with no module, or with one
// that cannot be opened, exits 2. list still succeeds with a program-mode module and shows its
// row.
TEST(CliCommands, RefusalsAndMissingModules) {
    runCases({
        {{"read"},
         3,
         "",
         "talvorn-cli: sim:talvorn-0: Application is not a TALVORN Web Server\n",
         [](CliHarness &h) { h.module->setWrongIdentity(true); }},
        {{"time", "read"},
         3,
         "",
         "talvorn-cli: sim:talvorn-0: This appware does not support the real time clock.\n",
         [](CliHarness &h) { h.module->setHasClock(false); }},
        {{"read"},
         3,
         "",
         "talvorn-cli: sim:boot: TALVORN is in Program Mode\n",
         [](CliHarness &h) {
             // Clearing the bus removes the default sim:talvorn-0 and leaves only a module that
             // list shows as revision 0001 in program-mode.
             h.bus.clear();
             h.bus.addModule(1, "sim:boot");
         }},
        {{"list"},
         0,
         "sim:boot  0001      program-mode  -           -\n",
         "",
         [](CliHarness &h) {
             h.bus.clear();
             h.bus.addModule(1, "sim:boot");
         }},
        {{"read"},
         2,
         "",
         "talvorn-cli: Cannot find TALVORN\n",
         [](CliHarness &h) { h.bus.clear(); }},
        {{"list"},
         2,
         "",
         "talvorn-cli: Cannot find TALVORN\n",
         [](CliHarness &h) { h.bus.clear(); }},
        {{"read"},
         2,
         "",
         "Found the module at sim:locked but could not open it (Permission denied).",
         [](CliHarness &h) {
             h.bus.clear();
             // A device that matches the hardware id but fails to open with the given reason; the
             // message carries that reason in brackets.
             h.bus.addDevice(
                 {{SimulatedBus::hardwareId(3)}, "sim:locked", nullptr, "Permission denied"});
         }},
    });
}

// Each line exits 1 and, through runCases, must send no report. Values are checked as they are
// parsed, so --timeout read takes read as its value, and --wait=soon shows that the equals form is
// parsed too.
TEST(CliCommands, UsageErrorsSendNothing) {
    runCases({
        {{}, 1, "", "no command given"},
        {{"frobnicate"}, 1, "", "unknown command 'frobnicate'"},
        {{"read", "--bogus"}, 1, "", "unknown option --bogus"},
        {{"read", "--set", "ip=1.2.3.4"}, 1, "", "--set is not an option of read"},
        {{"list", "--verify"}, 1, "", "--verify is not an option of list"},
        {{"time"}, 1, "", "time needs 'read' or 'set'"},
        {{"time", "set", "--at", "yesterday"}, 1, "", "--at: 'yesterday' is not a time"},
        {{"time", "read", "--at", "2001-02-03 04:05:06"},
         1,
         "",
         "--at is not an option of time read"},
        {{"download"}, 1, "", "download needs a FOLDER or --image FILE"},
        {{"download", "site", "--image", "x.bin"},
         1,
         "",
         "download needs a FOLDER or --image FILE"},
        {{"write"}, 1, "", "write needs FILE.dat, FILE.json or --set"},
        {{"write", "a.dat", "b.dat"}, 1, "", "write takes one file"},
        {{"--timeout", "0", "read"}, 1, "", "--timeout: '0' is not a number of seconds"},
        {{"--timeout", "read"}, 1, "", "--timeout: 'read' is not a number of seconds"},
        {{"--wait=soon", "read"}, 1, "", "--wait: 'soon' is not a number of seconds"},
        {{"--serial", "12x", "read"}, 1, "", "--serial: '12x' is not a serial number"},
        {{"--device", "sim:talvorn-0", "--serial", "74565", "read"}, 1, "", "not both"},
        {{"read", "-o"}, 1, "", "-o needs a value"},
        {{"read", "extra"}, 1, "", "unexpected argument 'extra'"},
    });
}

TEST(CliCommands, QuietLeavesOnlyWhatWasAskedFor) {
    CliHarness h;
    // The write's line is silenced, but the module keeps the new address for the read on the same
    // harness.
    EXPECT_EQ(h.run({"-q", "write", "--set", "ip=10.0.0.9"}).out, QString());
    const CliResult read = h.run({"-q", "read"});
    EXPECT_EQ(read.exit, 0);
    // -q still prints the read's table, which is what was asked for.
    EXPECT_TRUE(read.out.contains("ip                  10.0.0.9\n")) << read;
}

// -q and -v are two switches: together, in either order or cluster, both take effect.
TEST(CliCommands, QuietAndVerboseEachTakeEffect) {
    // completionMessage follows -q alone and logLines follows -v alone, whatever order or cluster
    // they come in; -qv gives no completion line but does give the log lines.
    struct Case {
        QStringList switches;
        bool completionMessage;
        bool logLines;
    };
    const Case cases[] = {
        {{}, true, false},
        {{"-q"}, false, false},
        {{"-v"}, true, true},
        {{"-qv"}, false, true},
        {{"-vq"}, false, true},
        {{"-q", "-v"}, false, true},
        {{"--verbose", "--quiet"}, false, true},
    };
    for (const Case &c : cases) {
        CliHarness h;
        const CliResult result = h.run(c.switches + QStringList{"write", "--set", "ip=10.0.0.9"});
        SCOPED_TRACE(c.switches.join(' ').toStdString());
        EXPECT_EQ(result.exit, 0) << result;
        EXPECT_EQ(result.out.contains("Wrote the configuration"), c.completionMessage) << result;
        // Log lines go to stderr, each prefixed with the device name.
        EXPECT_EQ(result.err.contains("sim:talvorn-0: Serial Number: 74565\n"), c.logLines)
            << result;
        EXPECT_EQ(result.err.contains("sim:talvorn-0: Data downloaded\n"), c.logLines) << result;
    }
}

TEST(CliCommands, TraceRecordsEveryReport) {
    CliHarness h;
    const QString trace = h.file("trace.txt");
    ASSERT_EQ(h.run({"--trace", trace, "time", "read"}).exit, 0);
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The first line is the redaction header, taken off before the report lines are counted.
    EXPECT_TRUE(lines.takeFirst().contains("password bytes are shown as **"));
    ASSERT_EQ(lines.size(), 4); // start and read-time, each answered
    EXPECT_TRUE(lines[0].contains(" OUT sim:talvorn-0 00 53 00")) << lines[0].toStdString();
    // Each report line gives its direction and device before the bytes.
    EXPECT_TRUE(lines[1].contains(" IN sim:talvorn-0 ")) << lines[1].toStdString();

    // A trace path in a missing folder ends the run with exit 4, even for list.
    const CliResult bad = h.run({"--trace", h.file("no/such/folder/trace.txt"), "list"});
    EXPECT_EQ(bad.exit, 4) << bad;
    EXPECT_TRUE(bad.err.contains("cannot open the trace file")) << bad;
}

// A data file's bytes are not sent to a terminal, as compressors refuse to: a usage error
// before the module is asked anything. JSON there, and the bytes to a file or a pipe, are fine.
TEST(CliCommands, ReadRefusesDataFileBytesOnATerminal) {
    CliHarness h;
    // The harness reports stdout as a terminal, as an interactive run would.
    h.env.outIsTerminal = true;
    const CliResult refused = h.run({"read", "-o", "-"});
    EXPECT_EQ(refused.exit, 1) << refused;
    EXPECT_TRUE(refused.err.contains("would write a .dat file's bytes to the terminal")) << refused;
    EXPECT_TRUE(refused.outBytes.isEmpty());
    EXPECT_TRUE(h.module->reportsReceived().empty());

    // JSON is text, so it may go to the terminal.
    const CliResult json = h.run({"read", "-o", "-", "--format", "json"});
    EXPECT_EQ(json.exit, 0) << json;
    EXPECT_TRUE(json.outBytes.contains("\"device-name\"")) << json;

    h.env.outIsTerminal = false;
    const CliResult piped = h.run({"read", "-o", "-"});
    EXPECT_EQ(piped.exit, 0) << piped;
    // Through a pipe the .dat bytes are written whole, and their count is checked exactly.
    EXPECT_EQ(piped.outBytes.size(), 168);
}
