#include "CliTestSupport.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>
#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

constexpr std::uint32_t kFirstSerial = 74565;

// A bench of `count` running modules at sim:talvorn-0.., serial numbers 74565, 74566, ...,
// a plan with a row for each (ip 192.168.0.2N) and an image of arbitrary bytes.
struct Bench {
    CliHarness h;
    std::vector<std::shared_ptr<SimulatedModule>> modules;
    QString plan;
    QString image;
    QByteArray imageBytes;

    explicit Bench(int count, int planRows = -1) {
        modules.push_back(h.module);
        for (int i = 1; i < count; ++i) {
            modules.push_back(h.bus.addModule(3, "sim:talvorn-" + std::to_string(i)));
            modules.back()->loadFactoryConfiguration();
        }
        QByteArray csv = "serial,ip,device-name\n";
        for (int i = 0; i < count; ++i) {
            modules[i]->setSerialNumber(kFirstSerial + i);
            modules[i]->setMacAddress({0x02, 0, 0, 0x12, 0x34, std::uint8_t(0x56 + i)});
            if (planRows < 0 || i < planRows)
                csv += QByteArray::number(kFirstSerial + i) + ",192.168.0.2" +
                       QByteArray::number(i) + ",lab-{serial}\n";
        }
        plan = h.writeText(QStringLiteral("lab.csv"), csv);
        for (int i = 0; i < 3000; ++i)
            imageBytes += char(i * 7);
        image = h.writeText(QStringLiteral("site.bin"), imageBytes);
    }

    QStringList provision(const QStringList &more = {}) const {
        return QStringList{"provision", "--plan", plan, "--image", image, "--any-format"} + more;
    }

    // What the module holds now, as read --json prints it.
    QJsonObject read(int index) {
        const CliResult result =
            h.run({"--device", QStringLiteral("sim:talvorn-%1").arg(index), "read", "--json"});
        return QJsonDocument::fromJson(result.out.toUtf8()).object();
    }
};

QString summaryLine(int index, const QString &outcome) {
    return QStringLiteral("%1  sim:talvorn-%2  %3")
        .arg(QString::number(kFirstSerial + index).leftJustified(10))
        .arg(index)
        .arg(outcome);
}

struct BenchCase {
    const char *name;
    int modules;
    std::function<void(Bench &)> fault; // on the first module
    QStringList more;                   // besides the plan and the image
    int exit;
    std::vector<QString> outcomes; // the start of each module's outcome in the summary
};

} // namespace

// Each module is given its own row and the image, side by side; a module that fails fails
// alone, named in the summary with its reason, and the others are done all the same.
TEST(CliProvision, EachModuleEndsOnItsOwn) {
    const BenchCase cases[] = {
        {"all done", 3, {}, {"--verify", "--clock"}, 0, {"done", "done", "done"}},
        {"one module", 1, {}, {}, 0, {"done"}},
        {"silent",
         3,
         [](Bench &b) { b.modules[0]->stopReplyingAfter(3); },
         {"--timeout", "0.2"},
         8,
         {"failed: Read From TALVORN: no reply to report 3", "done", "done"}},
        {"program mode",
         3,
         [](Bench &b) { b.modules[0]->setProgramMode(true); },
         {},
         8,
         {"failed: TALVORN is in Program Mode", "done", "done"}},
        {"in use",
         2,
         [](Bench &b) { b.modules[0]->setHeldByAnotherProgram(true); },
         {},
         8,
         {"failed: ", "done"}},
        {"verify differs",
         3,
         [](Bench &b) { b.modules[0]->setKeepsDifferent(true); },
         {"--verify"},
         8,
         {"failed: verify: ip reads back as", "done", "done"}},
    };
    for (const BenchCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.modules);
        if (c.fault)
            c.fault(bench);
        const CliResult result = bench.h.run(bench.provision(c.more));
        EXPECT_EQ(result.exit, c.exit) << result;
        const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), c.modules + 1) << result;
        int done = 0;
        for (int i = 0; i < c.modules; ++i) {
            if (c.outcomes[i] == QLatin1String("done")) {
                ++done;
                EXPECT_EQ(lines[i], summaryLine(i, "done")) << result;
                // Its own row, and the image whole.
                bench.modules[i]->setProgramMode(false);
                bench.modules[i]->setHeldByAnotherProgram(false);
                EXPECT_EQ(bench.read(i).value("ip").toString(),
                          QStringLiteral("192.168.0.2%1").arg(i));
                const std::vector<std::uint8_t> received = bench.modules[i]->receivedImage();
                // Received in whole data reports: the image, then the last report's padding.
                EXPECT_TRUE(bench.modules[i]->imageComplete());
                EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(received.data()),
                                     qsizetype(received.size()))
                              .left(bench.imageBytes.size()),
                          bench.imageBytes);
            } else {
                EXPECT_TRUE(
                    lines[i].contains("sim:talvorn-" + QString::number(i) + "  " + c.outcomes[i]))
                    << result;
            }
        }
        EXPECT_EQ(lines.last(),
                  QStringLiteral("%1 done, %2 failed, 0 skipped").arg(done).arg(c.modules - done))
            << result;
    }
}

// Every module's inputs are checked before any module is written: a refusal leaves every
// module with at most the start report that asked its serial number.
TEST(CliProvision, ARefusalSendsNothingToAnyModule) {
    struct Case {
        const char *name;
        int planRows;
        QStringList more;
        int exit;
        QString error;
    };
    const Case cases[] = {
        {"no row for the last module", 2, {}, 3, "has no row for serial number 74567"},
        {"a bad value", 3, {"--set", "http-port=0"}, 1, "There are errors"},
        {"an image too large", 3, {"--image", "{big}"}, 4, "big.bin"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(3, c.planRows);
        bench.h.writeText("big.bin", QByteArray(131001, 'x'));
        QStringList arguments = bench.provision(c.more);
        arguments.replaceInStrings("{big}", bench.h.file("big.bin")); // the later --image counts
        const CliResult result = bench.h.run(arguments);
        EXPECT_EQ(result.exit, c.exit) << result;
        EXPECT_TRUE(result.err.contains(c.error)) << result;
        for (const auto &module : bench.modules)
            EXPECT_LE(module->reportsReceived().size(), 1u) << result;
    }
}

// --report: a line a module as it ends, with what it got; a second run skips the modules it
// shows as done and retries the others.
TEST(CliProvision, ReportNamesWhatEachModuleGotAndSkipsThemNextTime) {
    Bench bench(3);
    bench.modules[0]->stopReplyingAfter(3);
    const QString report = bench.h.file("bench.jsonl");
    const CliResult first =
        bench.h.run(bench.provision({"--verify", "--timeout", "0.2", "--report", report}));
    EXPECT_EQ(first.exit, 8) << first;

    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    ASSERT_EQ(lines.size(), 4); // three lines, each ended
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(bench.imageBytes, QCryptographicHash::Sha256).toHex());
    std::map<qint64, QJsonObject> bySerial;
    for (int i = 0; i < 3; ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines[i]).object();
        bySerial[line.value("serial").toInteger()] = line;
    }
    ASSERT_EQ(bySerial.size(), 3u);
    const QJsonObject failed = bySerial[kFirstSerial];
    EXPECT_EQ(failed.value("outcome").toString(), "failed");
    EXPECT_TRUE(failed.value("message").toString().contains("no reply to report 3"));
    for (int i = 1; i < 3; ++i) {
        const QJsonObject done = bySerial[kFirstSerial + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(done.value("outcome").toString(), "done");
        EXPECT_EQ(done.value("device").toString(), QStringLiteral("sim:talvorn-%1").arg(i));
        EXPECT_EQ(done.value("revision").toString(), "0003");
        EXPECT_EQ(done.value("mac").toString(), QStringLiteral("02.00.00.12.34.5%1").arg(6 + i));
        EXPECT_EQ(done.value("fields").toObject().value("ip").toString(),
                  QStringLiteral("192.168.0.2%1").arg(i));
        EXPECT_EQ(done.value("image").toObject().value("size").toInteger(), 3000);
        EXPECT_EQ(done.value("image").toObject().value("sha256").toString(), hash);
        EXPECT_TRUE(done.value("verified").toBool());
        EXPECT_TRUE(done.value("time").toString().startsWith("2012-06-05T10:20:30"));
    }

    // The fault gone, the same report: only the module that failed is provisioned.
    bench.modules[0]->stopReplyingAfter(0);
    for (const auto &module : bench.modules)
        module->clearTranscript();
    const CliResult second = bench.h.run(bench.provision({"--report", report}));
    EXPECT_EQ(second.exit, 0) << second;
    EXPECT_TRUE(second.out.contains(summaryLine(1, "skipped: done in " + report))) << second;
    EXPECT_TRUE(second.out.endsWith("1 done, 0 failed, 2 skipped\n")) << second;
    // A skipped module is only asked who it is.
    EXPECT_EQ(bench.modules[1]->reportsReceived().size(), 1u);
    EXPECT_EQ(bench.read(0).value("ip").toString(), "192.168.0.20");
}

// A report that cannot be written is said with the system's reason, and is no success.
TEST(CliProvision, AReportThatCannotBeWrittenIsExitFour) {
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    Bench bench(2);
    const CliResult result = bench.h.run(bench.provision({"--report", "/dev/full"}));
    EXPECT_EQ(result.exit, 4) << result;
    EXPECT_TRUE(result.err.contains("/dev/full: cannot write the report: No space left on device"))
        << result;
    EXPECT_TRUE(result.out.endsWith("2 done, 0 failed, 0 skipped\n")) << result;
}

// Ctrl-C stops every module after its current exchange; the summary says what each holds.
TEST(CliProvision, AStopEndsEveryModuleAndSaysWhatEachHolds) {
    const struct {
        const char *name;
        std::function<bool(const HidReport &, int count)> stopAt; // on the first module
        QString holds;
    } cases[] = {
        // Its first report after the one that listed it: its first step's start.
        {"first step", [](const HidReport &, int count) { return count == 2; },
         "nothing on the module was changed"},
        // Its first data report of the pages: the configuration is in.
        {"pages", [](const HidReport &report, int) { return report[1] == 'w'; },
         "done before: the new configuration"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(3);
        std::atomic<int> stop{0};
        bench.h.env.stopSignal = &stop;
        int count = 0;
        bench.modules[0]->setResponder([&](const HidReport &report) {
            if (c.stopAt(report, ++count))
                stop = SIGINT;
            return std::optional<HidReport>();
        });
        const CliResult result = bench.h.run(bench.provision({"--clock"}));
        EXPECT_EQ(result.exit, 128 + SIGINT) << result;
        const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << result;
        EXPECT_TRUE(lines[0].startsWith(summaryLine(0, "stopped: "))) << result;
        EXPECT_TRUE(lines[0].contains(c.holds)) << result;
        // The others were done already or stopped too, each saying so; none is left running.
        for (int i = 1; i < 3; ++i)
            EXPECT_TRUE(lines[i] == summaryLine(i, "done") ||
                        lines[i].startsWith(summaryLine(i, "stopped: ")))
                << result;
    }
}

// On a terminal a table redrawn in place; in a pipe a line an event, none with -q.
TEST(CliProvision, ProgressIsATableOnATerminalAndLinesInAPipe) {
    {
        Bench bench(2);
        bench.h.errIsTerminal = true;
        const CliResult result = bench.h.run(bench.provision());
        EXPECT_EQ(result.exit, 0) << result;
        EXPECT_TRUE(result.err.contains("\x1b[2A\r\x1b[K")) << result;
        EXPECT_TRUE(result.err.contains(QRegularExpression("74566 +sim:talvorn-1  - +2/2 +done")))
            << result;
    }
    {
        Bench bench(2);
        const CliResult result = bench.h.run(bench.provision());
        EXPECT_FALSE(result.err.contains("\x1b[")) << result;
        EXPECT_TRUE(result.err.contains("talvorn-cli: 74565 sim:talvorn-0: pages\n")) << result;
        EXPECT_TRUE(result.err.contains("talvorn-cli: 74566 sim:talvorn-1: done\n")) << result;
    }
    {
        Bench bench(2);
        const CliResult result = bench.h.run(bench.provision({"-q"}));
        EXPECT_EQ(result.err, "") << result;
    }
}

// What provision is asked to give is checked from its entry before any module is touched.
TEST(CliProvision, ACommandLineWithNothingToGiveIsAUsageError) {
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{"provision"}, "provision needs something to give"},
        {{"provision", "--pages", "site", "--image", "site.bin"}, "not both"},
        {{"provision", "--clock", "--verify"}, "--verify checks a configuration written"},
        {{"provision", "-", "--plan", "-"}, "only one of FILE and --plan"},
        {{"provision", "--clock", "--json"}, "--report FILE gives each module's result"},
        {{"--wait", "provision", "--clock"}, "provision takes the modules attached now"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        CliHarness h;
        const CliResult result = h.run(c.arguments);
        EXPECT_EQ(result.exit, 1) << result;
        EXPECT_TRUE(result.err.contains(c.error)) << result;
        EXPECT_TRUE(h.module->reportsReceived().empty());
    }
}

// --serial and --device take one module of the bench; the others are not touched.
TEST(CliProvision, APickedModuleIsTheOnlyOneProvisioned) {
    for (const QStringList &pick :
         {QStringList{"--serial", "74566"}, QStringList{"--device", "sim:talvorn-1"}}) {
        SCOPED_TRACE(pick.join(' ').toStdString());
        Bench bench(3);
        const CliResult result = bench.h.run(pick + bench.provision());
        EXPECT_EQ(result.exit, 0) << result;
        EXPECT_EQ(result.out, summaryLine(1, "done") + "\n1 done, 0 failed, 0 skipped\n");
        EXPECT_FALSE(bench.modules[0]->imageComplete());
        EXPECT_FALSE(bench.modules[2]->imageComplete());
    }
}

// A module another program holds cannot say its serial number: asked for by serial number,
// it is in use (exit 6), not missing, and nothing is sent to any other module.
TEST(CliProvision, ASerialNumberAskedForWhileAModuleIsHeldIsInUse) {
    Bench bench(2);
    bench.modules[1]->setHeldByAnotherProgram(true);
    const CliResult result = bench.h.run(QStringList{"--serial", "74566"} + bench.provision());
    EXPECT_EQ(result.exit, 6) << result;
    EXPECT_TRUE(result.err.contains("TALVORN is in use by another program, so it could not be "
                                    "asked whether it has serial number 74566"))
        << result;
    EXPECT_FALSE(bench.modules[0]->imageComplete());
    EXPECT_FALSE(bench.modules[1]->imageComplete());
}

// --watch takes a module plugged in after the start, checked on its own before anything is
// sent to it; a module unplugged and plugged in again is not provisioned twice; --count
// ends the run. A late module with no row in the plan is refused alone.
TEST(CliProvision, AWatchTakesEachModulePluggedInLaterOnce) {
    const struct {
        const char *name;
        int planRows;
        int exit;
        QString lateOutcome;
    } cases[] = {
        {"a late module with its row", 3, 0, "done"},
        {"a late module without a row", 2, 8, "failed: its configuration did not pass"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(3, c.planRows);
        SimulatedModule &late = *bench.modules[2];
        late.unplug();
        std::thread plugging([&] {
            // The first module done, then out and in again, then the late one comes.
            while (!bench.modules[0]->imageComplete())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its last reply read
            bench.modules[0]->unplug();
            bench.modules[0]->plugIn();
            late.plugIn();
        });
        const CliResult result = bench.h.run(bench.provision({"--watch", "--count", "3"}));
        plugging.join();
        EXPECT_EQ(result.exit, c.exit) << result;
        EXPECT_TRUE(result.out.contains(summaryLine(2, c.lateOutcome))) << result;
        EXPECT_TRUE(result.out.contains(summaryLine(0, "done"))) << result;
        EXPECT_EQ(late.imageComplete(), c.exit == 0);
        if (c.exit != 0)
            EXPECT_EQ(late.reportCount(), 1) << "its identity only";
        int images = 0;
        for (const HidReport &report : bench.modules[0]->reportsReceived())
            images += report[1] == 'w' && report[2] == 'e';
        EXPECT_EQ(images, 1) << "the first module is provisioned once";
    }
}

// Each module's line is in the report, flushed, as soon as it ends, while another module is
// still at work: a crash then would lose no module that ended.
TEST(CliProvision, AModulesReportLineIsWrittenAsItEnds) {
    Bench bench(3);
    const QString report = bench.h.file("bench.jsonl");
    // The first module answers slowly; at each of its reports the report file is looked at.
    bench.modules[0]->setLatency(std::chrono::milliseconds(40));
    int linesSeen = 0;
    bench.modules[0]->setResponder([&](const HidReport &) {
        QFile file(report);
        if (file.open(QIODevice::ReadOnly))
            linesSeen = std::max(linesSeen, int(file.readAll().count('\n')));
        return std::optional<HidReport>();
    });
    const CliResult result = bench.h.run({"provision", "--clock", "--report", report});
    EXPECT_EQ(result.exit, 0) << result;
    EXPECT_EQ(linesSeen, 2) << result;
}
