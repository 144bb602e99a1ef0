/*
 * Checks what --simulate N and list --watch print when the CLI runs in process through CliHarness.
 * The list and read tests go through runSimulatedOnly, which drops the harness's bus so only the
 * modules --simulate creates are seen, and they check each module's device name, serial number and
 * MAC address, and that a fault falls on the first module. The first watch test drives RunCli with
 * a stop value in an atomic. A repeating QTimer adds and unplugs a module as lines appear and then
 * sets the stop value, and a single-shot timer sets a different value after ten seconds. The
 * timers fire while RunCli waits.
 */
#include "cli/CliTestSupport.h"
#include "modules/DeviceEvents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Only the modules --simulate makes: none of the harness's own.
CliResult runSimulatedOnly(const QStringList &arguments) {
    CliHarness h;
    h.env.bus = nullptr;
    return h.run(arguments);
}

} // namespace

TEST(CliSimulateModules, EachModuleHasItsOwnSerialNumberAndMacAddress) {
    // Three modules give a header line and one row each, so four lines.
    const CliResult listed = runSimulatedOnly({"--simulate", "3", "list"});
    ASSERT_EQ(listed.exit, 0) << listed;
    const QStringList lines = listed.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << listed;
    for (int i = 0; i < 3; ++i) {
        // The columns are split on spaces: the first is the device name and the fourth the serial
        // number, counting up from 74565 for module 0.
        const QStringList columns = lines[i + 1].split(' ', Qt::SkipEmptyParts);
        EXPECT_EQ(columns.value(0), QStringLiteral("sim:talvorn-%1").arg(i));
        EXPECT_EQ(columns.value(3), QString::number(74565 + i));
    }

    // --simulate=3 gives the same count in one word, and --serial 74567, which is 74565 + 2, picks
    // the third module.
    const CliResult read =
        runSimulatedOnly({"--simulate=3", "--serial", "74567", "read", "--json"});
    ASSERT_EQ(read.exit, 0) << read;
    const QJsonObject object = QJsonDocument::fromJson(read.out.toUtf8()).object();
    EXPECT_EQ(object["device"].toString(), "sim:talvorn-2");
    // Its MAC is two above the first module's 02.00.00.12.34.56, checked below, just as its serial
    // is.
    EXPECT_EQ(object["mac"].toString(), "02.00.00.12.34.58");

    // A fault is the first module's: the others answer as ever.
    const CliResult faulty =
        runSimulatedOnly({"--simulate", "2", "--simulate-fault", "in-use", "list"});
    ASSERT_EQ(faulty.exit, 0) << faulty;
    // The busy module shows - in place of its serial and (busy) after it; the second module still
    // shows serial 74566.
    EXPECT_TRUE(faulty.out.contains(QRegularExpression(
        "sim:talvorn-0 +0003 +running +- +\\(busy\\)")))
        << faulty;
    EXPECT_TRUE(faulty.out.contains(QRegularExpression("sim:talvorn-1 +0003 +running +74566 ")))
        << faulty;

    // The first is today's one module, whatever N is.
    const CliResult first = runSimulatedOnly({"--simulate", "read", "--json"});
    ASSERT_EQ(first.exit, 0) << first;
    EXPECT_EQ(QJsonDocument::fromJson(first.out.toUtf8()).object()["mac"].toString(),
              "02.00.00.12.34.56");
}

TEST(CliSimulateModules, SeveralAndNonePickedIsRefusedAndTheCountIsChecked) {
    struct Case {
        QStringList arguments;
        int exit;
        QString err;
    };
    // Exit 2 is for a one-module command when several are attached and none is picked; exit 1 is
    // for a bad count, which names the range 1 to 16 unless the value is empty.
    const Case cases[] = {
        {{"--simulate", "2", "time", "read"}, 2, "2 modules are attached; pick one"},
        {{"--simulate", "0", "list"}, 1, "--simulate: '0' is not a number of modules from 1 to 16"},
        {{"--simulate=17", "list"}, 1, "--simulate: '17' is not a number of modules from 1 to 16"},
        {{"--simulate=", "list"}, 1, "--simulate: '' is not a number of modules"},
        // A word after --simulate is the command, as before.
        {{"--simulate", "list"}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult result = runSimulatedOnly(c.arguments);
        EXPECT_EQ(result.exit, c.exit) << result;
        // An empty err is contained in any text, so the last case checks only its exit status.
        EXPECT_TRUE(result.err.contains(c.err)) << result;
    }
}

// list --watch: a line for each module there, then one as each comes and goes, until the
// stop signal; with --json one object a line.
TEST(CliListWatch, PrintsModulesComingAndGoingUntilStopped) {
    // The same script runs for text and for --json, each round with a fresh harness and fresh
    // timers.
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        CliHarness h;
        // RunCli watches this value to stop; whichever side set it last leaves its number here for
        // the check at the end.
        std::atomic<int> stop{0};
        h.env.stopSignal = &stop;
        // The watch gets its events from a ListingDeviceEvents on the harness's bus, with a 20 ms
        // interval.
        h.env.deviceEvents = [&h] {
            return std::make_unique<ListingDeviceEvents>(h.bus, std::chrono::milliseconds(20));
        };
        QString out;
        h.env.out = [&out](const QString &text) { out += text; };
        h.env.err = [](const QString &) {};
        std::shared_ptr<SimulatedModule> second;
        int step = 0;
        QTimer script;
        // On each 10 ms tick the script moves one step, and only once the line it waits for has
        // appeared: after the first module's line it adds a second module, after that line it
        // unplugs it, and after the removal line it sets the stop.
        QObject::connect(&script, &QTimer::timeout, [&] {
            const int lines = int(out.count('\n'));
            if (step == 0 && lines == 1) {
                second = h.bus.addModule(3, "sim:b");
                // Serial 99 makes the new module's lines easy to tell from the first module's
                // 74565.
                second->setSerialNumber(99);
                step = 1;
            } else if (step == 1 && lines == 2) {
                second->unplug();
                step = 2;
            } else if (step == 2 && lines == 3) {
                stop = 2; // as Ctrl-C leaves it
            }
        });
        script.start(10);
        // A watch that hangs fails, not blocks; the timer goes with this round.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        // 15, as SIGTERM would leave it, differs from the script's 2, so the check on stop shows
        // which of the two ended the watch.
        QObject::connect(&giveUp, &QTimer::timeout, [&] { stop = 15; });
        giveUp.start(10000);
        QStringList arguments{"list", "--watch"};
        if (json)
            arguments << "--json";
        const int exit = cli::RunCli(arguments, h.env);
        EXPECT_EQ(exit, 0);
        EXPECT_EQ(stop.load(), 2) << out.toStdString();
        if (!json) {
            // In the text form, + marks a module that appears and - one that goes, followed by its
            // serial and device name.
            EXPECT_EQ(out, "+ 74565 sim:talvorn-0\n+ 99 sim:b\n- 99 sim:b\n");
            continue;
        }
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << out.toStdString();
        // The third line is the removal; it still carries the module's serial and state.
        const QJsonObject gone = QJsonDocument::fromJson(lines[2].toUtf8()).object();
        EXPECT_EQ(gone["event"].toString(), "removed");
        EXPECT_EQ(gone["device"].toString(), "sim:b");
        EXPECT_EQ(gone["serial"].toInt(), 99);
        EXPECT_EQ(gone["state"].toString(), "running");
    }
}

// A module another program holds: a word in list's column, and the whole sentence as the
// "problem" member of both JSON forms, list --json and list --watch --json alike.
TEST(CliListWatch, ABusyModuleIsOneWordInTheTableAndItsReasonInBothJsonForms) {
    const CliResult table = runSimulatedOnly({"--simulate-fault", "in-use", "list"});
    ASSERT_EQ(table.exit, 0) << table;
    EXPECT_TRUE(table.out.contains(QRegularExpression("sim:talvorn-0 +0003 +running +- +\\(busy\\)\n")))
        << table;

    const CliResult listed = runSimulatedOnly({"--simulate-fault", "in-use", "list", "--json"});
    ASSERT_EQ(listed.exit, 0) << listed;
    const QJsonObject fromList =
        QJsonDocument::fromJson(listed.out.toUtf8()).array().at(0).toObject();

    // The watch sees only the simulated faulty module, and setting the stop inside out ends it
    // after the first event's text.
    CliHarness h;
    h.env.bus = nullptr;
    std::atomic<int> stop{0};
    h.env.stopSignal = &stop;
    QString out;
    h.env.out = [&](const QString &text) {
        out += text;
        stop = 2; // one event is enough
    };
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] { stop = 15; });
    giveUp.start(10000);
    EXPECT_EQ(cli::RunCli({"--simulate-fault", "in-use", "list", "--watch", "--json"}, h.env), 0);
    // With its event member taken out, the watch object must equal list's first entry member for
    // member, the problem text included.
    QJsonObject fromWatch = QJsonDocument::fromJson(out.toUtf8()).object();
    EXPECT_EQ(fromWatch.take("event").toString(), "added") << out.toStdString();
    EXPECT_TRUE(fromList["problem"].toString().contains("Another program is talking")) << listed;
    EXPECT_EQ(fromWatch, fromList) << out.toStdString();
}
