/*
 * Tests the command-line tool's write, download and read commands against the simulated module
 * that CliHarness holds. Each test runs the tool with arguments and checks the exit code, the
 * stdout and stderr text, and the HID reports the module received. Settings reach a write from a
 * .dat data file, a JSON file, --set FIELD=VALUE pairs or a --plan CSV. The cases pin the exit
 * codes: 1 for a bad field or value, 3 for a verify mismatch and 4 for a file that cannot be read
 * or saved. A refused input must leave reportsReceived empty, and each case builds a fresh harness
 * so no module state carries over between cases.
 */
#include "CliTestSupport.h"
#include "config/ConfigRead.h"
#include "config/ConfigTestSupport.h"
#include "support/SharedTranscripts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <map>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// read's text output as name -> value.
std::map<QString, QString> readFields(const CliResult &result) {
    std::map<QString, QString> fields;
    for (const QString &line : result.out.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype gap = line.indexOf(QStringLiteral("  "));
        fields[line.left(gap)] = line.mid(gap).trimmed();
    }
    return fields;
}

// The load starts from the defaults, so any field the file does not set keeps its default value.
// EXPECT rather than ASSERT lets a failed load still return the defaults' form, and the caller's
// comparison then reports the difference.
ConfigFields fieldsOfDat(const QString &path) {
    ServerConfig record;
    SetConfigDefaults(record);
    EXPECT_EQ(ReadSettingsFile(path, record.bytes()), SettingsFileLoad::Loaded);
    return ConfigToForm(record);
}

} // namespace

// The bytes equal the window's for the same record and image: both are checked against
// the same tables (see SharedTranscriptWindowTest). A JSON file reads the module first, so
// its fields can keep the module's values: see CliWriteSources.
TEST(CliWrite, SendsTheWindowsReportsForTheSameRecord) {
    CliHarness h;
    const CliResult result = h.run({"write", h.writeDat("shared.dat", sharedWriteFields())});
    ASSERT_EQ(result.exit, 0) << result;
    // Every report sent must match the shared tables byte for byte, compared as hex so a mismatch
    // shows where it differs.
    EXPECT_EQ(hexOf(h.module->reportsReceived()), hexOfTables(kSharedWriteReports));
}

TEST(CliDownload, SendsTheWindowsReportsForTheSameImage) {
    CliHarness h;
    const QString image = h.writeText("pages.bin", kSharedImage);
    const CliResult result = h.run({"download", "--any-format", "--image", image});
    ASSERT_EQ(result.exit, 0) << result;
    // The exact stdout pins the byte count and the simulated module's name and serial. The plan
    // cases below address the module by that same serial.
    EXPECT_EQ(result.out, "Downloaded 73 bytes to sim:talvorn-0 (serial number 74565)\n");
    EXPECT_EQ(hexOf(h.module->reportsReceived()), hexOfTables(kSharedDownloadReports));
}

TEST(CliWrite, DatRoundTrip) {
    CliHarness h;
    ConfigFields written = sharedWriteFields();
    // dhcp and the all-password switch are set on so the round trip carries values that differ
    // from the shared fields.
    written.dhcpEnable = true;
    written.allServerPassword = true;
    const QString in = h.writeDat("in.dat", written);
    ASSERT_EQ(h.run({"write", in}).exit, 0);
    const QString out = h.file("out.dat");
    const CliResult read = h.run({"read", "-o", out});
    ASSERT_EQ(read.exit, 0) << read;
    // read -o saves the module's record as a data file, whose size must be exactly 168 bytes; the
    // load checks below refuse any other size.
    EXPECT_EQ(QFileInfo(out).size(), 168);
    ConfigFields back = fieldsOfDat(out);
    // disableServerPassword is cleared on both sides before comparing, so this round trip does not
    // check that field.
    written.disableServerPassword = back.disableServerPassword = false;
    EXPECT_EQ(back, written);
}

TEST(CliWrite, JsonRoundTrip) {
    CliHarness h;
    // The password holds a quote and a backslash, so the JSON that read prints must escape both
    // and the later write must unescape them.
    ASSERT_EQ(h.run({"write", "--set", "ip=10.9.8.7", "--set", "device-name=Rack 4", "--set",
                     "password=Pa\"ss\\w", "--set", "all-password=on"})
                  .exit,
              0);
    const CliResult first = h.run({"read", "--json"});
    ASSERT_EQ(first.exit, 0) << first;
    const QString saved = h.writeText("saved.json", first.out.toUtf8());
    // Something else in between, then the saved JSON back.
    ASSERT_EQ(h.run({"write", h.writeDat("other.dat", ConfigToForm(defaultConfig()))}).exit, 0);
    // This check shows the module really changed, otherwise writing the saved JSON back would
    // prove nothing.
    ASSERT_NE(h.run({"read", "--json"}).out, first.out);
    // --verify makes the write read the record back and compare it, so a success here already
    // covers the fields the JSON sets.
    const CliResult write = h.run({"write", saved, "--verify"});
    ASSERT_EQ(write.exit, 0) << write;
    EXPECT_EQ(h.run({"read", "--json"}).out, first.out);
}

TEST(CliWrite, SetChangesOneFieldOfTheModulesConfiguration) {
    struct Case {
        const char *setting;
        const char *field;
        const char *shown;
    };
    // Several spellings of on (yes, true) must all read back as "on", and a leading zero in an
    // address part is taken as decimal.
    const Case cases[] = {
        {"ip=10.0.0.7", "ip", "10.0.0.7"},
        {"gateway=10.0.0.1", "gateway", "10.0.0.1"},
        {"submask=255.0.0.0", "submask", "255.0.0.0"},
        {"device-name=Lab-3", "device-name", "Lab-3"},
        {"ethernet-name=LAB3", "ethernet-name", "LAB3"},
        {"http-port=8080", "http-port", "8080"},
        {"user-name=Ann", "user-name", "Ann"},
        {"password=Secret1", "password", "Secret1"},
        {"dhcp=on", "dhcp", "on"},
        {"protected-password=yes", "protected-password", "on"},
        {"all-password=true", "all-password", "on"},
        {"ip=010.0.0.255", "ip", "10.0.0.255"}, // as the window: decimal, not octal
    };
    for (const Case &c : cases) {
        CliHarness h;
        // The fresh harness gives each case the same starting record, so "before" is that module's
        // state with nothing written.
        const std::map<QString, QString> before = readFields(h.run({"read"}));
        const CliResult write = h.run({"write", "--set", c.setting, "--verify"});
        ASSERT_EQ(write.exit, 0) << c.setting << "\n" << write;
        std::map<QString, QString> after = readFields(h.run({"read"}));
        EXPECT_EQ(after[c.field], c.shown) << c.setting;
        // Putting the old value back into the changed field makes the two maps equal only if every
        // other field stayed the same. at() throws if read never printed that field.
        after[c.field] = before.at(c.field);
        EXPECT_EQ(after, before) << c.setting << ": other fields changed";
    }
}

TEST(CliWrite, BadValuesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        // Each case runs both after a base data file and on its own, so a refusal cannot depend on
        // whether a file was given.
        QStringList arguments; // after "write FILE" unless the first is a file of its own
        int exit;
        const char *message;
    };
    // The first case holds stderr in full: the field's message, then a closing "There are errors"
    // line. The later cases check only a fragment.
    const Case cases[] = {
        {{"--set", "ip=1.2.x.4"},
         1,
         "talvorn-cli: --set: Invalid IP Address: ip 1.2.x.4: number 3 of 4, 'x' is not a "
         "whole number\ntalvorn-cli: There are errors\n"},
        {{"--set", "ip=1.2.3"}, 1, "ip: '1.2.3' is not four numbers with dots"},
        {{"--set", "gateway=a.b.c.d"}, 1, "Invalid Gateway Address"},
        {{"--set", "submask=255..0.0"}, 1, "Invalid Submask"},
        {{"--set", "ip=10.0.0.300"}, 1, "Invalid IP Address"},
        {{"--set", "device-name=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
         1,
         "Device Name is too long (at most 31 characters)"},
        {{"--set", "protected-password=on", "--set", "user-name="},
         1,
         "Server User Name not provided"},
        {{"--set", "all-password=on", "--set", "password="}, 1, "Server Password not provided"},
        {{"--set", "http-port=0"}, 1, "Invalid HTTP Port 0: it must be 1 to 65534"},
        {{"--set", "http-port=65535"}, 1, "Invalid HTTP Port 65535"},
        {{"--set", "http-port=80x"}, 1, "http-port: '80x' is not a whole number from 1 to 65534"},
        {{"--set", "http-port=99999999999999999999"},
         1,
         "http-port: '99999999999999999999' is not a whole number from 1 to 65534"},
        // Which number of which field, and why.
        {{"--set", "ip=256.0.0.1"},
         1,
         "Invalid IP Address: ip 256.0.0.1: number 1 of 4, '256' is not a value from 0 to 255"},
        {{"--set", "gateway=10.0.x.1"},
         1,
         "Invalid Gateway Address: gateway 10.0.x.1: number 3 of 4, 'x' is not a whole number"},
        {{"--set", "submask=255.255..0"},
         1,
         "Invalid Submask: submask 255.255..0: number 3 of 4, it is empty"},
        // A control character would split read's output (and the log) into lines of its own.
        {{"--set", "device-name=evil\nip 6.6.6.6"},
         1,
         "Device Name holds the control character U+000A, which a module text cannot hold"},
        {{"--set", "user-name=a\tb"}, 1, "User Name holds the control character U+0009"},
        {{"--set", QStringLiteral("ethernet-name=a") + QChar(1)},
         1,
         "Ethernet Name holds the control character U+0001"},
        {{"--set", QStringLiteral("password=a") + QChar(0x7F)},
         1,
         "Password holds the control character U+007F"},
        {{"--set", QStringLiteral("device-name=a") + QChar(0x81)},
         1,
         "Device Name holds the control character U+0081"},
        {{"--set", "dhcp=maybe"}, 1, "dhcp: 'maybe' is not on or off"},
        {{"--set", "colour=red"}, 1, "--set: unknown field 'colour'; the fields are ip, gateway"},
        {{"--set", "ip"}, 1, "--set: 'ip' is not FIELD=VALUE"},
    };
    for (const Case &c : cases) {
        for (const bool withFile : {true, false}) {
            CliHarness h;
            QStringList arguments{"write"};
            if (withFile)
                arguments << h.writeDat("base.dat", sharedWriteFields());
            const CliResult result = h.run(arguments + c.arguments);
            const std::string label = (arguments + c.arguments).join(' ').toStdString();
            EXPECT_EQ(result.exit, c.exit) << label << "\n" << result;
            // contains() is a substring match, so a case's message may be just the distinctive
            // part of a longer line.
            EXPECT_TRUE(result.err.contains(c.message)) << label << "\n" << result;
            // Nothing at all may be sent, not even the read of the module's record, when a value
            // is refused.
            EXPECT_TRUE(h.module->reportsReceived().empty()) << label;
        }
    }
}

// A bad field or value is exit 1 whichever source gives it: --set, a JSON file or a plan's
// cell; exit 4 is for a file that cannot be read as one.
TEST(CliWrite, ABadValueIsAUsageErrorFromEverySource) {
    struct Case {
        QString field;
        QString text;    // on --set and in the plan's cell
        QJsonValue json; // in the JSON file
        const char *message;
    };
    // The cases cover a character outside the module's text, a control character, a name two over
    // the 31 limit, an out-of-range address part, a short address, a bad port, a bad flag and an
    // unknown field.
    const QString omega = QString::fromUtf8("\u03A9");
    const QString control = QStringLiteral("a") + QChar(1) + QStringLiteral("b");
    const QString name33 = QString(33, 'n');
    const Case cases[] = {
        {"device-name", omega, omega, "holds the character \"\u03A9\" (U+03A9)"},
        {"user-name", control, control, "holds the control character U+0001"},
        {"device-name", name33, name33, "Device Name is too long (at most 31 characters)"},
        {"ip", "10.0.0.256", "10.0.0.256", "Invalid IP Address"},
        {"ip", "10.0.0", "10.0.0", "is not four numbers with dots"},
        {"http-port", "0", 0, "Invalid HTTP Port 0"},
        {"dhcp", "maybe", "maybe", "dhcp"},
        {"colour", "red", "red", "unknown"},
    };
    for (const Case &c : cases) {
        // Each lambda builds the arguments for one source from the same case. The JSON one uses
        // the case's json value, so a port can be a JSON number rather than a string.
        const std::function<QStringList(CliHarness &)> sources[] = {
            [&](CliHarness &) {
                return QStringList{"--set", c.field + QLatin1Char('=') + c.text};
            },
            [&](CliHarness &h) {
                const QJsonObject object{{c.field, c.json}};
                return QStringList{h.writeText("bad.json", QJsonDocument(object).toJson())};
            },
            [&](CliHarness &h) {
                // The plan is a CSV with a serial column and the field's column. Its one row
                // targets 74565, the simulated module's serial, so the value is applied to a
                // module that exists.
                return QStringList{"--plan",
                                   h.writeText("bad.csv", "serial," + c.field.toUtf8() +
                                                              "\n74565," + c.text.toUtf8() + "\n")};
            },
        };
        for (const auto &source : sources) {
            CliHarness h;
            const QStringList arguments = QStringList{"write"} + source(h);
            const std::string label = arguments.join(' ').toStdString();
            const CliResult result = h.run(arguments);
            EXPECT_EQ(result.exit, 1) << label << "\n" << result;
            EXPECT_TRUE(result.err.contains(c.message)) << label << "\n" << result;
            EXPECT_TRUE(h.module->reportsReceived().empty()) << label;
        }
    }
}

// A data file of the defaults, as the window saves it, with `extra` bytes after it.
QByteArray datWith(int extra) {
    // The temporary directory is removed when the function returns, but the bytes have already
    // been read into the returned array.
    QTemporaryDir dir;
    ServerConfig record;
    SetConfigDefaults(record);
    const QString path = dir.filePath("defaults.dat");
    WriteSettingsFile(path, record.bytes());
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // The file holds exactly what WriteSettingsFile wrote, then `extra` 'x' bytes; for example
    // datWith(1000) is 1168 bytes against the 168 expected.
    return file.readAll() + QByteArray(extra, 'x');
}

QByteArray datVersion(std::int32_t version) {
    QByteArray bytes = datWith(0);
    // The version is stored in the first four bytes with the low byte first, so 2 becomes 02 00 00
    // 00 and -1 becomes four 0xFF bytes.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(std::uint32_t(version) >> (8 * i));
    return bytes;
}

TEST(CliWrite, BadFilesAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char *name;
        QByteArray content;
        int exit; // 4 for a file that cannot be read as one, 1 for a bad field or value in it
        const char *message;
    };
    const QByteArray laterFormat = [] {
        // The file is the right size, with version 3 in its first byte, one above the 2 this
        // program writes, and the server tag at offset 4, so only its format version is refused.
        QByteArray bytes(168, '\0');
        bytes[0] = 3;
        bytes.replace(4, 18, "TALVORN Web Server");
        return bytes;
    }();
    // JSON that cannot be parsed, a top level that is not an object, and a duplicated key are exit
    // 4. A bad value inside a well-formed object is exit 1, like --set.
    const Case cases[] = {
        {"broken.json", R"({"ip": )", 4, "not valid JSON"},
        {"list.json", "[]", 4, "not a JSON object"},
        {"unknown.json", R"({"colour": "red"})", 1, "unknown field 'colour'"},
        {"port.json", R"({"http-port": "80"})", 1,
         "http-port must be a whole number from 1 to 65534, not a string"},
        {"fraction.json", R"({"http-port": 80.5})", 1,
         "http-port: 80.5 is not a whole number from 1 to 65534"},
        {"beyond.json", R"({"http-port": 2147483648})", 1,
         "http-port: 2147483648 is not a whole number from 1 to 65534"},
        {"huge.json", R"({"http-port": 1e10})", 1,
         "http-port: 10000000000 is not a whole number from 1 to 65534"},
        {"huger.json", R"({"http-port": 8E80})", 1, "http-port: 8e+80 is not a whole number"},
        {"flag.json", R"({"dhcp": "yes"})", 1, "dhcp must be true or false, not a string"},
        // Qt's reader keeps "a" of "a\u0000b", and the last of two members with one key.
        {"zero.json", R"({"device-name": "a\u0000b"})", 1,
         "device-name holds the control character U+0000"},
        {"twice.json", R"({"ip": "10.3.3.3", "ip": "10.4.4.4"})", 4,
         "the key \"ip\" appears twice"},
        {"escaped.json", R"({"dhcp": true, "d\u0068cp": false})", 4,
         "the key \"dhcp\" appears twice"},
        {"long.dat", datWith(1000), 4, "The data file holds 1168 bytes, not 168; refused"},
        {"version0.dat", datVersion(0), 4,
         "The data file's format version is 0, which no data file has (this program writes 2)"},
        {"negative.dat", datVersion(-1), 4, "format version is -1"},
        {"ip.json", R"({"ip": "1.2.3"})", 1, "is not four numbers with dots"},
        {"tag.dat", QByteArray(168, 'x'), 4, "Incompatible data file."},
        {"later.dat", laterFormat, 4, "The file uses a later data format. Cannot load"},
    };
    for (const Case &c : cases) {
        CliHarness h;
        const QString file = h.writeText(c.name, c.content);
        const CliResult result = h.run({"write", file});
        EXPECT_EQ(result.exit, c.exit) << c.name << "\n" << result;
        // Every message here names the program and then the file, so the user can tell which input
        // was refused.
        EXPECT_TRUE(result.err.startsWith("talvorn-cli: " + file + ": ")) << result;
        EXPECT_TRUE(result.err.contains(c.message)) << c.name << "\n" << result;
        EXPECT_TRUE(h.module->reportsReceived().empty()) << c.name;
    }
    CliHarness h;
    // A file that does not exist is exit 4, with the system's reason in the message.
    const CliResult missing = h.run({"write", h.file("missing.dat")});
    EXPECT_EQ(missing.exit, 4);
    EXPECT_TRUE(missing.err.contains("missing.dat: Error Opening File. No such file or directory"))
        << missing;
}

TEST(CliWrite, ChecksTheModulesRecordAgainOnceItIsRead) {
    // The module's own switches decide: with its protected folder password on, clearing
    // the user name fails the window's rule only after the read.
    CliHarness h;
    // This first write turns the module's protected folder password on, so the next write's check
    // depends on what it reads from the module.
    ASSERT_EQ(h.run({"write", "--set", "protected-password=on"}).exit, 0);
    // The count marks where the second run's reports begin, so the loop below checks only those.
    const std::size_t sent = h.module->reportsReceived().size();
    const CliResult result = h.run({"write", "--set", "user-name="});
    EXPECT_EQ(result.exit, 1) << result;
    EXPECT_TRUE(result.err.contains("Server User Name not provided")) << result;
    // The read went out, no write.
    const auto reports = h.module->reportsReceived();
    // Only the reports from the second run are checked, and none may carry 'E' at index 1.
    for (std::size_t i = sent; i < reports.size(); ++i)
        EXPECT_NE(reports[i][1], 'E');
}

TEST(CliWrite, VerifyReportsEachFieldThatReadsBackDifferently) {
    // A module that keeps another device name than the one it was sent.
    CliHarness h;
    // The responder answers only the request with kReadFirstPart at index 1 and 1 at index 2. For
    // every other request it returns nullopt.
    h.module->setResponder([](const HidReport &request) -> std::optional<HidReport> {
        if (request[1] != kReadFirstPart || request[2] != 1)
            return std::nullopt;
        HidReport reply{};
        reply[1] = kReadFirstPart;
        const char name[] = "Other";
        // std::end of the char array includes its terminating zero, so six bytes are copied from
        // offset 2, and "Other" ends there.
        std::copy(std::begin(name), std::end(name), reply.begin() + 2);
        return reply;
    });
    const CliResult result = h.run({"write", "--set", "device-name=Lab-3", "--verify"});
    // A value that reads back different after a successful write is exit 3, apart from the usage
    // exit 1 and the file exit 4.
    EXPECT_EQ(result.exit, 3) << result;
    EXPECT_TRUE(result.err.contains(
        "sim:talvorn-0: verify: device-name reads back as 'Other', written 'Lab-3'"))
        << result;
}

TEST(CliRead, OutputFileThatCannotBeWrittenIsExitFour) {
    CliHarness h;
    // The folder does not exist, so saving the data file fails; that counts as a file error, exit
    // 4, like the load failures.
    const QString out = h.file("no/such/folder/out.dat");
    const CliResult result = h.run({"read", "-o", out});
    EXPECT_EQ(result.exit, 4) << result;
    EXPECT_TRUE(result.err.startsWith("talvorn-cli: " + out + ": Cannot save file.")) << result;
}
