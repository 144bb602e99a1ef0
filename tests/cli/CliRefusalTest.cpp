/*
 * Checks that the command line refuses bad input before any report reaches the module: short,
 * missing or folder data files, a missing image, an image given as a folder, an empty folder, a
 * failing packer, and plans that cannot be read, parsed or checked. Each case builds its arguments
 * inside its own fresh CliHarness, because the files must sit in that harness's folder. The second
 * test gives a plan with no row for the module's serial number and checks that, apart from
 * identifying the module, nothing was sent.
 */
#include "CliTestSupport.h"
#include "support/SharedTranscripts.h"
#include "webimage/ProcessStarter.h"

#include <QDir>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// A packer that fails the way the bundled one does on a page it cannot read.
class FailingPacker final : public ProcessStarter {
  public:
    // Ignores the program and its arguments and returns a fixed outcome; the 1 and the text return
    // in the expected message "ended with exit status 1: ...", so the CLI must pass both through.
    ProcessOutcome startAndWait(const QString &, const QStringList &) override {
        return {0, false, 1, "MPFS2.exe: cannot read 'secret.htm': Permission denied\n"};
    }
};

// Saves a full data file through writeDat and keeps only its first `length` bytes, so any size
// below the 168 the messages expect can be made; a failed open marks the test failed and yields an
// empty array.
QByteArray datOfLength(CliHarness &h, qsizetype length) {
    QFile whole(h.writeDat("whole.dat", sharedWriteFields()));
    EXPECT_TRUE(whole.open(QIODevice::ReadOnly));
    return whole.readAll().left(length);
}

} // namespace

// Each refusal: its exit status, its message naming the file, and no report sent.
TEST(CliRefusals, BeforeAnythingIsSent) {
    // A label for failure output, a builder that prepares files in the given harness and returns
    // the command line, then the expected exit status and a fragment of standard error.
    struct Case {
        const char *name;
        std::function<QStringList(CliHarness &)> arguments;
        int exit;
        QString err;
    };
    // Declared before the table and captured by reference, because the unreadable-folder case
    // stores its address in the harness environment; it must outlive every run.
    FailingPacker failingPacker;
    const Case cases[] = {
        {"write a .dat cut short in its record",
         [](CliHarness &h) {
             return QStringList{"write", h.writeText("short.dat", datOfLength(h, 100))};
         },
         4, "short.dat: The data file holds 100 bytes, not 168; refused"},
        {"write a .dat of one record byte",
         [](CliHarness &h) {
             return QStringList{"write", h.writeText("tiny.dat", datOfLength(h, 37))};
         },
         4, "tiny.dat: The data file holds 37 bytes, not 168; refused"},
        {"diff a .dat cut short",
         [](CliHarness &h) {
             // 167 bytes, one short of a full record, shows that diff refuses on the same rule as
             // write.
             return QStringList{"diff", h.writeText("short.dat", datOfLength(h, 167))};
         },
         4, "short.dat: The data file holds 167 bytes, not 168; refused"},
        {"write a .dat cut short from standard input",
         [](CliHarness &h) {
             // Standard input is filled before the run, and "-" names it; the message then says
             // "standard input" where a file name would stand.
             h.in = datOfLength(h, 100);
             return QStringList{"write", "-"};
         },
         4, "standard input: The data file holds 100 bytes, not 168; refused"},
        {"write a missing file",
         [](CliHarness &h) {
             return QStringList{"write", h.file("missing.dat")};
         },
         4, "missing.dat: Error Opening File. No such file or directory"},
        {"write a folder",
         [](CliHarness &h) {
             // The harness folder itself is given; the expected text starts at ": " so the path
             // before it need not match.
             return QStringList{"write", h.files.path()};
         },
         4, ": Error Opening File. is a folder"},
        {"download a missing image",
         [](CliHarness &h) {
             return QStringList{"download", "--image", h.file("nosuch.bin")};
         },
         4, "nosuch.bin: Cannot open file. Error 3: No such file or directory"},
        {"download a file as a folder",
         [](CliHarness &h) {
             return QStringList{"download", h.writeText("pages.bin", kSharedImage)};
         },
         4,
         "pages.bin: Source Directory does not exist: it is a file; to download a packed "
         "image give --image "},
        {"download an empty folder",
         [](CliHarness &h) {
             // The folder exists but holds nothing.
             QDir(h.files.path()).mkdir("empty");
             return QStringList{"download", h.file("empty")};
         },
         4, "empty: Source Directory is empty\n"},
        {"download a folder the packer cannot read",
         [&failingPacker](CliHarness &h) {
             // The page makes the folder non-empty, so the run reaches the packer; swapping in the
             // failing one makes its error the refusal.
             QDir(h.files.path()).mkdir("site");
             h.writeText("site/secret.htm", "x");
             h.env.processStarter = &failingPacker;
             return QStringList{"download", h.file("site")};
         },
         4,
         "site: MPFS2.exe ended with exit status 1: MPFS2.exe: cannot read 'secret.htm': "
         "Permission denied\n"},
        {"a plan that cannot be read",
         [](CliHarness &h) {
             // --set is present, so the run fails only because the plan cannot be read.
             return QStringList{"write", "--set", "ip=1.2.3.4", "--plan", h.file("none.csv")};
         },
         4, "none.csv: No such file"},
        {"a plan that is not CSV",
         [](CliHarness &h) {
             return QStringList{"write", "--plan",
                                h.writeText("bad.csv", "serial,ip\n74565,\"1.2.3.4\n")};
         },
         4, "bad.csv: line 2: a quote is never closed"},
        // A bad value is a usage error, in a plan as on --set.
        {"a plan with a bad value",
         [](CliHarness &h) {
             return QStringList{"write", "--plan",
                                h.writeText("bad.csv", "serial,ip\n74565,1.2.3\n")};
         },
         1, "bad.csv: line 2: ip: '1.2.3' is not four numbers with dots"},
    };
    // A fresh harness per case, so no file or report log carries from one case into the next.
    for (const Case &c : cases) {
        CliHarness h;
        const CliResult result = h.run(c.arguments(h));
        EXPECT_EQ(result.exit, c.exit) << c.name << "\n" << result;
        EXPECT_TRUE(result.err.contains(c.err)) << c.name << "\n" << result;
        // Not even the report that asks the module who it is may have been sent.
        EXPECT_TRUE(h.module->reportsReceived().empty()) << c.name;
    }
}

// The plan is read whole first; the module's serial number decides its row, so a module
// with no row has been asked who it is, and nothing more.
TEST(CliRefusals, AModuleWithNoRowInThePlanGetsNoWrite) {
    // Runs once with a base .dat file and once with only the plan.
    for (const bool withFile : {true, false}) {
        CliHarness h;
        QStringList arguments{"write", "--plan",
                              h.writeText("lab.csv", "serial,ip\n1,10.0.0.1\n2,10.0.0.2\n")};
        if (withFile)
            arguments << h.writeDat("lab.dat", sharedWriteFields());
        const CliResult result = h.run(arguments);
        // Exit 3: the module answers with serial 74565, which matches neither row 1 nor row 2.
        EXPECT_EQ(result.exit, 3) << result;
        EXPECT_TRUE(result.err.contains("sim:talvorn-0: the plan " + h.file("lab.csv") +
                                        " has no row for serial number 74565; nothing was "
                                        "written"))
            << result;
        // A report with 'E' at byte 1 is taken as the start of a write; none may appear.
        for (const HidReport &report : h.module->reportsReceived())
            EXPECT_NE(report[1], 'E') << "a write began";
        if (withFile) { // the start report alone
            EXPECT_EQ(h.module->reportsReceived().size(), 1u);
        }
    }
}
