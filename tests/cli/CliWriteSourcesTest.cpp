/*
 * Checks where write, read, diff and --json take a configuration from: partial JSON in several
 * encodings, standard input and output, CSV plans keyed by serial number, --set with {serial},
 * .dat files and the module's own values. Each case runs in a fresh CliHarness whose simulated
 * module logs every report it receives. Tests compare those report streams between two harnesses,
 * inspect raw block parts, or check that no report with 'E' at byte 1 was sent. Error cases match
 * standard error line by line, with {files} replaced by the harness folder.
 */
#include "CliTestSupport.h"
#include "config/ConfigTestSupport.h"
#include "support/SharedTranscripts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Reads the whole file; a failed open marks the test failed and returns an empty array, so the
// caller's size or JSON check fails as well.
QByteArray fileBytes(const QString &name) {
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Parses the text and returns its top-level object; a parse error is recorded together with the
// text, and a non-object gives an empty object, so every lookup then fails.
QJsonObject jsonOf(const QString &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return document.object();
}

} // namespace

// A JSON file that names some fields changes those alone. The device name lives in block 1,
// so block 0 (addresses, port, switches) goes back byte for byte as the module had it; and
// the reports are those --set sends for the same fields: the read, then the write.
TEST(CliWriteSources, PartialJsonKeepsTheModulesOtherFields) {
    // The bytes written to the file, the --set arguments that should send identical reports, and
    // the fields whose lines in read's output may change.
    struct Case {
        QByteArray json;
        QStringList sameAsSet;
        QStringList changed;
    };
    // UTF-16 behind its byte-order mark, as Windows PowerShell 5.1's ">" writes a file.
    const auto utf16 = [](const QString &text, bool little) {
        // Writes the byte-order mark for the chosen order, then splits each UTF-16 code unit into
        // its low and high byte, low first when little; for example 'Z' (0x005A) becomes 5A 00
        // little-endian and 00 5A big-endian.
        QByteArray bytes = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : text) {
            const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
            bytes.append(little ? low : high);
            bytes.append(little ? high : low);
        }
        return bytes;
    };
    // A plain object; a UTF-8 byte-order mark with leading blanks and two fields; little-endian
    // UTF-16 with CRLF line ends and a non-ASCII letter; and big-endian UTF-16.
    const Case cases[] = {
        {R"({"device-name": "Lab-3"})", {"--set", "device-name=Lab-3"}, {"device-name"}},
        {"\xEF\xBB\xBF  {\"ip\": \"10.1.2.3\", \"dhcp\": true}",
         {"--set", "ip=10.1.2.3", "--set", "dhcp=on"},
         {"ip", "dhcp"}},
        {utf16(QStringLiteral("{\r\n  \"device-name\": \"Z\u00FCrich\"\r\n}\r\n"), true),
         {"--set", QStringLiteral("device-name=Z\u00FCrich")},
         {"device-name"}},
        {utf16(QStringLiteral("{\"ethernet-name\": \"Lab\"}"), false),
         {"--set", "ethernet-name=Lab"},
         {"ethernet-name"}}};
    for (const Case &c : cases) {
        CliHarness h;
        // Both parts of block 0 are taken before the write, so they can be compared byte for byte
        // afterwards.
        const SimulatedModule::BlockPart block0[] = {h.module->blockPart(0, 0),
                                                     h.module->blockPart(0, 1)};
        const QStringList before = h.run({"read"}).out.split('\n');
        // The number of reports so far, so that the write command's own reports can be split from
        // those of this read.
        const std::size_t earlier = h.module->reportsReceived().size();
        // Named .dat: JSON is told by its content.
        const CliResult result = h.run({"write", h.writeText("part.dat", c.json)});
        ASSERT_EQ(result.exit, 0) << c.json.toStdString() << "\n" << result;
        const std::vector<HidReport> all = h.module->reportsReceived();
        // Only the write command's reports remain here: its read of the module, then its write.
        const std::vector<HidReport> written(all.begin() + std::ptrdiff_t(earlier), all.end());
        const QStringList after = h.run({"read"}).out.split('\n');
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i) {
            // Each line of read begins with the field name, up to the first space; a line may
            // differ only if its field is listed, so for the device-name case every other line
            // must stay as it was.
            const QString field = before[i].section(' ', 0, 0);
            EXPECT_EQ(after[i] != before[i], c.changed.contains(field))
                << c.json.toStdString() << ": " << after[i].toStdString();
        }
        // The ip lives in block 0, so the case that sets it skips the byte comparison.
        if (!c.changed.contains("ip")) {
            EXPECT_EQ(h.module->blockPart(0, 0), block0[0]) << c.json.toStdString();
            EXPECT_EQ(h.module->blockPart(0, 1), block0[1]) << c.json.toStdString();
        }
        // A second fresh harness with the same factory configuration; its --set run must give the
        // same hex, report for report, from the read through the write.
        CliHarness set;
        ASSERT_EQ(set.run(QStringList{"write"} + c.sameAsSet).exit, 0);
        EXPECT_EQ(hexOf(written), hexOf(set.module->reportsReceived())) << c.json.toStdString();
    }
}

TEST(CliWriteSources, StandardStreams) {
    CliHarness h;
    ASSERT_EQ(h.run({"write", "--set", "device-name=Piped"}).exit, 0);
    // read -o -: the 168-byte file on standard output, and nothing else there.
    const CliResult dat = h.run({"read", "-o", "-"});
    ASSERT_EQ(dat.exit, 0) << dat;
    EXPECT_EQ(dat.outBytes.size(), 168);
    EXPECT_EQ(dat.out, QString());
    const CliResult json = h.run({"read", "-o", "-", "--format", "json"});
    ASSERT_EQ(json.exit, 0) << json;
    EXPECT_EQ(jsonOf(QString::fromUtf8(json.outBytes)).value("device-name"), "Piped");

    // write -: either form from standard input, to a fresh module.
    for (const QByteArray &in : {dat.outBytes, json.outBytes}) {
        CliHarness other;
        other.in = in;
        const CliResult write = other.run({"write", "-", "--verify"});
        ASSERT_EQ(write.exit, 0) << write;
        EXPECT_TRUE(other.run({"read"}).out.contains("device-name         Piped\n"));
    }
}

TEST(CliWriteSources, ReadOutputFormatFollowsTheNameUnlessGiven) {
    struct Case {
        const char *name;
        QStringList format;
        bool json;
    };
    // The extension is matched without regard to case (a.JSON), a name with no extension gives a
    // .dat, and --format overrides the name either way.
    const Case cases[] = {
        {"a.json", {}, true},
        {"a.JSON", {}, true},
        {"a.dat", {}, false},
        {"a", {}, false},
        {"a.dat", {"--format", "json"}, true},
        {"a.json", {"--format", "dat"}, false},
    };
    for (const Case &c : cases) {
        CliHarness h;
        const QString out = h.file(c.name);
        const CliResult result = h.run(QStringList{"read", "-o", out} + c.format);
        ASSERT_EQ(result.exit, 0) << result;
        const QByteArray saved = fileBytes(out);
        if (c.json) {
            EXPECT_EQ(jsonOf(QString::fromUtf8(saved)).value("ip"), "192.168.1.50") << c.name;
        } else {
            EXPECT_EQ(saved.size(), 168) << c.name;
        }
        // What was saved writes back.
        EXPECT_EQ(h.run({"-q", "write", out, "--verify"}).exit, 0) << c.name;
    }
}

// The plan's row on top of the file (or the module's own values), then --set; {serial}
// in both.
TEST(CliWriteSources, PlanRowForTheModulesSerialNumber) {
    // Row two matches the harness module's serial 74565; row three's empty device-name cell must
    // leave that field alone; {serial} in a cell is filled per row.
    const QByteArray plan = "serial,ip,device-name\n"
                            "1,10.0.0.1,other\n"
                            "74565,10.0.0.2,lab-{serial}\n"
                            "2147483649,10.0.0.3,\n";
    struct Case {
        QStringList pick;
        bool withFile;
        QStringList expected; // lines of read's output
    };
    const Case cases[] = {
        {{"--serial", "74565"},
         true,
         {"ip                  10.0.0.2", "device-name         Rack 7-74565",
          "user-name           Ann"}},
        {{"--serial", "74565"},
         false,
         {"ip                  10.0.0.2", "device-name         Rack 7-74565",
          "user-name           admin"}},
        // An empty cell leaves its field alone.
        {{"--serial", "2147483649"},
         false,
         {"ip                  10.0.0.3", "device-name         Rack 7-2147483649"}},
    };
    for (const Case &c : cases) {
        CliHarness h;
        // 0x80000001 is 2147483649, two above the largest signed 32-bit value, so this module
        // matches row three and --serial chooses between the two modules.
        auto second = h.bus.addModule(3, "sim:talvorn-1");
        second->loadFactoryConfiguration();
        second->setSerialNumber(0x80000001u);
        QStringList arguments = c.pick;
        // The plan row goes over the file or module values and --set goes over both, so
        // device-name becomes "Rack 7-74565", not "lab-74565".
        arguments << "write"
                  << "--plan" << h.writeText("lab.csv", plan) << "--set"
                  << "device-name=Rack 7-{serial}"
                  << "--verify";
        // With the file, user-name comes from the shared fields ("Ann"); without it the module's
        // factory "admin" stays.
        if (c.withFile)
            arguments << h.writeDat("lab.dat", sharedWriteFields());
        const CliResult result = h.run(arguments);
        ASSERT_EQ(result.exit, 0) << arguments.join(' ').toStdString() << "\n" << result;
        const QString read = h.run(c.pick + QStringList{"read"}).out;
        for (const QString &line : c.expected)
            EXPECT_TRUE(read.contains(line + '\n')) << line.toStdString() << "\n"
                                                    << read.toStdString();
    }
}

// A shorter password clears what is left of the older one behind its NUL, whichever source
// gives it: nothing of it stays on the module or in a file saved from it.
TEST(CliWriteSources, AShorterPasswordLeavesNothingOfTheOlderOne) {
    struct Case {
        const char *source;
        std::function<QStringList(CliHarness &)> arguments; // after "write"
    };
    const Case cases[] = {
        {"--set",
         [](CliHarness &) {
             return QStringList{"--set", "password=ab"};
         }},
        {"JSON",
         [](CliHarness &h) {
             return QStringList{h.writeText("pw.json", R"({"password": "ab"})")};
         }},
        {"plan",
         [](CliHarness &h) {
             return QStringList{"--plan", h.writeText("pw.csv", "serial,password\n74565,ab\n")};
         }},
    };
    // The password's place in the .dat output: its offset in the record layout plus 36.
    const int passwordInFile = 36 + int(ServerConfigLayout::kHTTPPassword);
    for (const Case &c : cases) {
        CliHarness h;
        // A long password first, so its tail is on the module for the shorter one to leave or
        // clear.
        ASSERT_EQ(h.run({"write", "--set", "password=LongSecret9"}).exit, 0);
        const CliResult write = h.run(QStringList{"write"} + c.arguments(h));
        ASSERT_EQ(write.exit, 0) << c.source << "\n" << write;
        // The module keeps 12 password bytes (the read brings four more, the Ethernet name's).
        const QByteArray cleared = QByteArray("ab") + QByteArray(10, '\0');
        const SimulatedModule::BlockPart stored = h.module->blockPart(1, 1);
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char *>(stored.data()), 12).toHex(' ').toStdString(),
            cleared.toHex(' ').toStdString())
            << c.source;
        // The same 12 bytes are checked in a .dat saved from the module, at passwordInFile.
        const CliResult saved = h.run({"read", "-o", "-"});
        ASSERT_EQ(saved.exit, 0) << saved;
        EXPECT_EQ(saved.outBytes.mid(passwordInFile, 12).toHex(' ').toStdString(),
                  cleared.toHex(' ').toStdString())
            << c.source;
    }
}

// A letter typed with a combining accent (e + U+0301) is the one character it makes, from
// every source: stored as that, and no change for diff once the module holds it.
TEST(CliWriteSources, DecomposedTextsAreStoredComposed) {
    const QString decomposed = QStringLiteral("e\u0301");
    // Three sources: --set, a JSON file encoded by QJsonDocument, and a plan cell given as UTF-8
    // bytes.
    const std::function<QStringList(CliHarness &)> sources[] = {
        [&](CliHarness &) {
            return QStringList{"--set", "password=" + decomposed};
        },
        [&](CliHarness &h) {
            const QJsonObject object{{"password", decomposed}};
            return QStringList{h.writeText("pw.json", QJsonDocument(object).toJson())};
        },
        [&](CliHarness &h) {
            return QStringList{"--plan", h.writeText("pw.csv", "serial,password\n74565," +
                                                                   decomposed.toUtf8() + "\n")};
        },
    };
    for (const auto &source : sources) {
        CliHarness h;
        const QStringList arguments = source(h);
        const std::string label = arguments.join(' ').toStdString();
        const CliResult write = h.run(QStringList{"write"} + arguments);
        ASSERT_EQ(write.exit, 0) << label << "\n" << write;
        // The stored password starts with the one byte 0xE9, matching the U+00E9 that read
        // reports, not with "e" and a separate accent.
        EXPECT_EQ(h.module->blockPart(1, 1)[0], 0xE9) << label;
        EXPECT_EQ(jsonOf(h.run({"read", "--json"}).out).value("password"), QStringLiteral("\u00e9"))
            << label;
        // diff with the same arguments exits 0, so the composed input equals what the module
        // holds.
        const CliResult diff = h.run(QStringList{"diff"} + arguments);
        EXPECT_EQ(diff.exit, 0) << label << "\n" << diff;
    }
}

// A bad value in any row, another module's included, stops the batch before its first
// module: the line, the serial number and the field are named, and nothing is sent.
TEST(CliWriteSources, EveryPlanRowIsCheckedBeforeAnythingIsSent) {
    struct Case {
        QByteArray badRow;
        const char *message;
    };
    const Case cases[] = {
        {"1,999.1.1.1,ok\n",
         "lab.csv line 3 (serial 1): Invalid IP Address: ip 999.1.1.1: number 1 of 4, '999' is "
         "not a value from 0 to 255"},
        {"1,10.0.0.9,ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n",
         "lab.csv line 3 (serial 1): Device Name is too long (at most 31 characters)"},
        {"1,10.0.0.9,\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n",
         "lab.csv line 3 (serial 1): Device Name holds the character"},
        {"1,10.0.0.9,\"two\nlines\"\n",
         "lab.csv line 3 (serial 1): Device Name holds the control character U+000A"},
    };
    for (const Case &c : cases) {
        CliHarness h;
        const QByteArray plan = "serial,ip,device-name\n74565,10.0.0.2,lab\n" + c.badRow;
        const CliResult result =
            h.run({"write", "--plan", h.writeText("lab.csv", plan), "--serial", "74565"});
        // Exit 1, and the log is empty: not even the module's identification was asked.
        EXPECT_EQ(result.exit, 1) << result;
        EXPECT_TRUE(result.err.contains(c.message)) << result;
        EXPECT_TRUE(h.module->reportsReceived().empty()) << result;
    }
}

// A failed check is said against the source that gave the field its value: --set (with the
// module a {serial} was filled in for), a plan cell's own row, the JSON file, the .dat file
// or the module itself; a rule about several fields blames the last of them set.
TEST(CliWriteSources, AFailedCheckBlamesTheSourceOfTheValue) {
    struct Case {
        const char *name;
        std::function<QStringList(CliHarness &)> arguments;
        QStringList lines; // standard error's lines before "There are errors"
    };
    // Adds a module with serial 74566, so that --serial and plan rows can refer to a module other
    // than the harness's own.
    const auto secondModule = [](CliHarness &h) {
        auto second = h.bus.addModule(3, "sim:talvorn-1");
        second->loadFactoryConfiguration();
        second->setSerialNumber(74566);
    };
    const Case cases[] = {
        {"--set filled in for another module than the plan row's",
         [&](CliHarness &h) {
             // The selected module is 74566, yet --set is checked for every plan row, and row
             // 74565 fails first: 10.20.0.74565 has a fourth number above 255.
             secondModule(h);
             return QStringList{"--serial",
                                "74566",
                                "diff",
                                "--plan",
                                h.writeText("bom.csv", "serial,device-name\n# bench B\n"
                                                       "74565,a\n74566,b\n"),
                                "--set",
                                "ip=10.20.0.{serial}"};
         },
         {"--set (serial 74565): Invalid IP Address: ip 10.20.0.74565: number 4 of 4, '74565' "
          "is not a value from 0 to 255"}},
        {"a plan cell of another module's row",
         [&](CliHarness &h) {
             secondModule(h);
             return QStringList{"--serial",
                                "74565",
                                "write",
                                "--plan",
                                h.writeText("bom.csv", "serial,ip\n74565,10.0.0.1\n"
                                                       "74566,10.0.0.300\n"),
                                "--set",
                                "device-name=lab-{serial}"};
         },
         {"{files}/bom.csv line 3 (serial 74566): Invalid IP Address: ip 10.0.0.300: number 4 of "
          "4, "
          "'300' is not a value from 0 to 255"}},
        {"the JSON file and --set, each for its own field",
         [](CliHarness &h) {
             // 33 characters break the 31-character limit; both errors are listed, the --set one
             // first.
             return QStringList{
                 "write",
                 h.writeText("part.json", R"({"device-name": ")" + QByteArray(33, 'n') + R"("})"),
                 "--set", "ip=1.2.3.x"};
         },
         {"--set: Invalid IP Address: ip 1.2.3.x: number 4 of 4, 'x' is not a whole number",
          "{files}/part.json: Device Name is too long (at most 31 characters)"}},
        {"the .dat file's own value",
         [](CliHarness &h) {
             ConfigFields fields = sharedWriteFields();
             // --set touches only ip, so the port of 0 is blamed on the .dat file.
             fields.httpPort = 0;
             return QStringList{"write", h.writeDat("base.dat", fields), "--set", "ip=10.0.0.1"};
         },
         {"{files}/base.dat: Invalid HTTP Port 0: it must be 1 to 65534"}},
        {"the module's own value",
         [](CliHarness &h) {
             // The module itself now holds port 0, so the blame names its path, sim:talvorn-0.
             SimulatedModule::BlockPart network = h.module->blockPart(0, 0);
             network[14] = network[15] = 0; // port 0
             h.module->setBlockPart(0, 0, network);
             return QStringList{"write", "--set", "device-name=lab"};
         },
         {"sim:talvorn-0: Invalid HTTP Port 0: it must be 1 to 65534"}},
        {"a missing name blames the last source of the name and its boxes",
         [](CliHarness &h) {
             // The .dat has no user name and the box is off; --set all-password=on is the last
             // source for this rule, so it takes the blame.
             ConfigFields fields = sharedWriteFields();
             fields.httpUserName.clear();
             fields.protectedServerPassword = false;
             return QStringList{"write", h.writeDat("base.dat", fields), "--set",
                                "all-password=on"};
         },
         {"--set: Server User Name not provided"}},
    };
    for (const Case &c : cases) {
        CliHarness h;
        const CliResult result = h.run(c.arguments(h));
        EXPECT_EQ(result.exit, 1) << c.name << "\n" << result;
        // Each expected line gets the program prefix and the real folder, then the closing line;
        // the whole list is compared with empty lines dropped, so order and count matter.
        QStringList expected;
        for (QString line : c.lines)
            expected << "talvorn-cli: " + line.replace("{files}", h.files.path());
        expected << "talvorn-cli: There are errors";
        EXPECT_EQ(result.err.split('\n', Qt::SkipEmptyParts), expected) << c.name;
        for (const HidReport &report : h.module->reportsReceived())
            EXPECT_NE(report[1], 'E') << c.name << ": a write began";
    }
}

TEST(CliDiff, PrintsWhatAWriteWouldChangeAndSendsOnlyTheRead) {
    struct Case {
        QStringList arguments; // after "diff"
        int exit;
        QString out;
    };
    // This harness only provides a folder; same.dat is saved by another harness in the inner
    // scope, so it holds the factory values.
    CliHarness files;
    const QString same = files.file("same.dat");
    {
        CliHarness h;
        ASSERT_EQ(h.run({"read", "-o", same}).exit, 0);
    }
    // No change is exit 0 with empty output; a change is exit 7 with one "field: module -> new"
    // line per field.
    const Case cases[] = {
        {{same}, 0, ""},
        {{"--set", "ip=192.168.1.50"}, 0, ""},
        {{"--set", "ip=10.0.0.1", "--set", "dhcp=on"},
         7,
         "ip: 192.168.1.50 -> 10.0.0.1\ndhcp: off -> on\n"},
        {{files.writeText("part.json", R"({"http-port": 8080})")}, 7, "http-port: 80 -> 8080\n"},
        {{same, "--plan", files.writeText("p.csv", "serial,device-name\n74565,lab-{serial}\n")},
         7,
         "device-name: \"TALVORN-SIM\" -> \"lab-74565\"\n"},
        // What the write would store is compared, not how it was typed.
        {{"--set", "ip=192.168.001.050"}, 0, ""},
        {{"--set", "ip=192.168.1.50 "}, 0, ""},
        {{"--set", "gateway= 192.168.1.01", "--set", "http-port=080"}, 0, ""},
        {{files.writeText("zeros.json",
                          R"({"ip": "192.168.1.050", "submask": "255.255.255.000"})")},
         0,
         ""},
        {{"--plan", files.writeText("zeros.csv", "serial,ip\n74565,192.168.01.50\n")}, 0, ""},
        {{"--set", "ip=192.168.001.051"}, 7, "ip: 192.168.1.50 -> 192.168.1.51\n"},
        // Texts in quotes: an empty one or blanks around one show.
        {{"--set", "password=", "--set", "device-name= lab "},
         7,
         "device-name: \"TALVORN-SIM\" -> \" lab \"\npassword: \"talvorn\" -> \"\"\n"},
    };
    for (const Case &c : cases) {
        CliHarness h;
        const CliResult result = h.run(QStringList{"diff"} + c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.exit, c.exit) << label << "\n" << result;
        EXPECT_EQ(result.out, c.out) << label << "\n" << result;
        // diff may send only the read; no report may start a write.
        for (const HidReport &report : h.module->reportsReceived())
            EXPECT_NE(report[1], 'E') << label << ": a write began";
    }
    // A diff whose write the checks would refuse says so, as write does.
    CliHarness h;
    // A value the checks refuse gives exit 1, not 7, even though nothing would be written.
    const CliResult refused = h.run({"diff", "--set", "http-port=0"});
    EXPECT_EQ(refused.exit, 1) << refused;
    EXPECT_TRUE(refused.err.contains("Invalid HTTP Port 0")) << refused;
}

// diff --json lays its changes out one a line, as image list does its files; no change is
// an empty list.
TEST(CliDiff, JsonChangesOneALine) {
    CliHarness h;
    // Exit 7, with each change as one line inside the list and the device and serial first.
    const CliResult changed = h.run({"diff", "--json", "--set", "ip=10.0.0.1", "--set", "dhcp=on"});
    EXPECT_EQ(changed.exit, 7) << changed;
    EXPECT_EQ(changed.out,
              "{\n"
              "  \"device\": \"sim:talvorn-0\",\n"
              "  \"serial\": 74565,\n"
              "  \"differs\": true,\n"
              "  \"changes\": [\n"
              "    {\"field\": \"ip\", \"module\": \"192.168.1.50\", \"new\": \"10.0.0.1\"},\n"
              "    {\"field\": \"dhcp\", \"module\": \"off\", \"new\": \"on\"}\n"
              "  ]\n"
              "}\n")
        << changed;
    // Leading zeros leave the stored value unchanged, so the list is empty and the exit is 0.
    const CliResult same = h.run({"diff", "--json", "--set", "ip=192.168.001.050"});
    EXPECT_EQ(same.exit, 0) << same;
    EXPECT_TRUE(same.out.contains("  \"changes\": []\n}\n")) << same;
    // A text stays a JSON string, without the text output's quotes of its own.
    const CliResult text = h.run({"diff", "--json", "--set", "device-name= lab"});
    EXPECT_EQ(text.exit, 7) << text;
    EXPECT_TRUE(
        text.out.contains(R"({"field": "device-name", "module": "TALVORN-SIM", "new": " lab"})"))
        << text;
}

// --json: one object on standard output with the command's result.
TEST(CliJson, EveryCommandPrintsOneObject) {
    // The arguments after --json, the expected exit, keys that must be present, and one key with
    // its expected value.
    struct Case {
        QStringList arguments;
        int exit;
        QStringList keys;
        QString key;
        QJsonValue value;
    };
    CliHarness files;
    // A packed image in the shared folder; the download case expects it to report size 73.
    const QString image = files.writeText("pages.bin", kSharedImage);
    const Case cases[] = {
        {{"write", "--set", "ip=10.0.0.9"},
         0,
         {"device", "serial", "ip", "all-password"},
         "ip",
         "10.0.0.9"},
        // What was stored, not how it was typed.
        {{"write", "--set", "ip=010.0.0.09"}, 0, {"device", "serial", "ip"}, "ip", "10.0.0.9"},
        {{"write", "--set", "ip=10.0.0.9", "--verify"},
         0,
         {"device", "serial", "verified"},
         "verified",
         true},
        {{"time", "set", "--at", "2001-02-03 04:05:06"},
         0,
         {"device", "serial", "set", "time"},
         "time",
         "2001-02-03 04:05:06"},
        {{"time", "read"}, 0, {"device", "serial", "set", "time"}, "set", false},
        {{"download", "--any-format", "--image", image},
         0,
         {"device", "serial", "image", "size"},
         "size",
         73},
        {{"diff", "--set", "ip=10.0.0.9"},
         7,
         {"device", "serial", "differs", "changes"},
         "differs",
         true},
    };
    for (const Case &c : cases) {
        CliHarness h;
        const CliResult result = h.run(QStringList{"--json"} + c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.exit, c.exit) << label << "\n" << result;
        const QJsonObject object = jsonOf(result.out);
        for (const QString &key : c.keys)
            EXPECT_TRUE(object.contains(key)) << label << ": " << key.toStdString() << "\n"
                                              << result;
        EXPECT_EQ(object.value(c.key), c.value) << label << "\n" << result;
        // Every command's object carries the module's serial 74565, whatever the command.
        EXPECT_EQ(object.value("serial"), 74565) << label;
    }
}
