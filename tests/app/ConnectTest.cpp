/*
 * Checks how Port1Comms picks a module on a SimulatedBus, turns away one in program mode, reports
 * a device that is missing or cannot be opened, reuses an open link and recovers after an unplug.
 * Each test builds a LinkHarness, adds simulated modules or raw device entries to its bus, and
 * calls start(), whose result says whether a module was found. RecordingFrontend collects the
 * error boxes and log lines the sequencer raises. The reports a module received are read back
 * afterwards, and tests that start a second time first wait until running() turns false.
 */
#include "app/Port1CommsUnit.h"
#include "sim/SimulatedBus.h"
#include "support/EventWait.h"
#include "support/ProbeConversation.h"
#include "support/RecordingFrontend.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The window's driver and link, without the window; each conversation only takes the
// identity reply, which counts as delivered.
struct LinkHarness {
    SimulatedBus bus;
    RecordingFrontend frontend;
    // Declared after bus and frontend, so both are already built when the sequencer is constructed
    // from them.
    Port1Comms sequencer{bus, frontend};

    // The completion callback drops the conversation and its outcome, so these tests judge a run
    // only by start()'s result, the frontend's messages and what the module received.
    bool start(std::uint32_t state = kProbeState) {
        return sequencer.Start(std::make_unique<ProbeConversation>(state),
                               [](std::unique_ptr<Conversation>, const ConversationOutcome &) {});
    }
    std::uint32_t state() const { return sequencer.commsState(); }
};

// Counts only reports whose byte 1 is kStart; byte 0 comes first (it is 0 in the start reports
// checked below), so byte 1 holds the command.
std::size_t startReports(const SimulatedModule &module) {
    const auto reports = module.reportsReceived();
    return static_cast<std::size_t>(std::count_if(
        reports.begin(), reports.end(), [](const HidReport &r) { return r[1] == kStart; }));
}

} // namespace

// Both modules are listed, yet only the one added with 3 gets a start report and the state becomes
// kProbeState, with no error box.
TEST(Connect, RunningModuleIsChosenOverOneInProgramMode) {
    LinkHarness h;
    auto programMode = h.bus.addModule(1, "sim:boot");
    auto running = h.bus.addModule(3, "sim:app");
    ASSERT_TRUE(h.start());
    EXPECT_EQ(startReports(*running), 1u);
    EXPECT_EQ(startReports(*programMode), 0u);
    EXPECT_TRUE(h.frontend.errors.isEmpty());
    EXPECT_EQ(h.state(), kProbeState);
}

// Each click searches again and fails again, adding one more error per click (1, 2, 3), while the
// link stays closed; the state staying kIdle shows no conversation ever began.
TEST(Connect, ProgramModeIsRefusedAtEveryClickAndNeverSentAnything) {
    LinkHarness h;
    auto module = h.bus.addModule(1);
    for (int click = 1; click <= 3; ++click) {
        EXPECT_FALSE(h.start());
        EXPECT_EQ(h.frontend.errors.size(), click) << "every click says it again";
        EXPECT_FALSE(h.sequencer.connected()) << "the link is closed after the message";
    }
    EXPECT_EQ(h.frontend.errors.front(), "TALVORN is in Program Mode");
    EXPECT_TRUE(module->reportsReceived().empty());
    EXPECT_EQ(h.state(), kIdle);

    // Once the module runs its appware again, the next click finds it.
    h.bus.clear();
    auto running = h.bus.addModule(3);
    EXPECT_TRUE(h.start());
    EXPECT_EQ(startReports(*running), 1u);
}

// A module added with 2 still gets exactly one start report and raises no error box.
TEST(Connect, OtherRevisionConnectsOnTheThirdAttempt) {
    LinkHarness h;
    auto module = h.bus.addModule(2);
    EXPECT_TRUE(h.start());
    EXPECT_EQ(startReports(*module), 1u);
    EXPECT_TRUE(h.frontend.errors.isEmpty());
}

TEST(Connect, HardwareIdMatchIgnoresCaseAndExaminesOnlyTheFirstText) {
    struct Case {
        std::vector<std::string> ids;
        bool found;
    };
    // The first two entries match even with lower case and extra text after the match; the third
    // differs in the PID digits; the fourth has a matching text only in second place and is still
    // not found; the fifth lists nothing.
    const Case cases[] = {
        {{"USB\\VID_04D8&PID_FD37&REV_0003&MI_00\\7&1A"}, true},
        {{"hid\\vid_04d8&pid_fd37&rev_0003"}, true},
        {{"HID\\VID_04D8&PID_FD38&REV_0003"}, false},
        {{"HID\\VID_1234&PID_0001", "HID\\VID_04D8&PID_FD37&REV_0003"}, false},
        {{}, false},
    };
    for (const Case &c : cases) {
        // A fresh harness for each case keeps the error list at no entries or one, which the
        // equality below needs.
        LinkHarness h;
        auto module = std::make_shared<SimulatedModule>();
        h.bus.addDevice({c.ids, "sim:x", module, {}});
        EXPECT_EQ(h.start(), c.found) << (c.ids.empty() ? "" : c.ids.front());
        EXPECT_EQ(h.frontend.errors.isEmpty(), c.found);
        if (!c.found)
            EXPECT_EQ(h.frontend.errors, QStringList{"Cannot find TALVORN"});
    }
}

TEST(Connect, NoModuleGivesCannotFind) {
    LinkHarness h;
    EXPECT_FALSE(h.start());
    EXPECT_EQ(h.frontend.errors, QStringList{"Cannot find TALVORN"});
    EXPECT_TRUE(h.frontend.log.isEmpty());
    EXPECT_FALSE(h.sequencer.connected());
}

TEST(Connect, ListedModuleThatCannotBeOpenedIsDiagnosedInTheLog) {
    LinkHarness h;
    // The device is listed but has no module behind it and fails to open with this reason, so the
    // user still sees Cannot find and gets a single log line naming the path and the reason.
    h.bus.addDevice({{SimulatedBus::hardwareId(3)}, "/dev/hidraw7", nullptr, "Permission denied"});
    EXPECT_FALSE(h.start());
    EXPECT_EQ(h.frontend.errors, QStringList{"Cannot find TALVORN"});
    ASSERT_EQ(h.frontend.log.size(), 1);
    EXPECT_TRUE(h.frontend.log.front().startsWith(
        "Found the module at /dev/hidraw7 but could not open it (Permission denied)."));
    EXPECT_TRUE(h.frontend.log.front().contains("Permission denied"));
#ifdef Q_OS_LINUX
    EXPECT_TRUE(h.frontend.log.front().contains("70-talvorn.rules"));
#else
    EXPECT_FALSE(h.frontend.log.front().contains("udev")) << "a Linux rule named elsewhere";
#endif
}

TEST(Connect, SecondCommandWhileConnectedSendsAtOnceWithoutSearching) {
    LinkHarness h;
    auto module = h.bus.addModule(3);
    ASSERT_TRUE(h.start());
    // Waiting until the first conversation ends lets the second start be judged alone.
    ASSERT_TRUE(waitUntil([&] { return !h.sequencer.running(); }, 5000));
    // After the bus is cleared a search would fail, so the start below can only succeed by reusing
    // the link that is already open; the module then holds two start reports.
    h.bus.clear(); // a search now would find nothing
    EXPECT_TRUE(h.start(kOtherProbeState));
    EXPECT_EQ(startReports(*module), 2u);
    EXPECT_EQ(h.state(), kOtherProbeState);
}

TEST(Connect, StartReportCarriesTheBytesTheReportBeforeLeft) {
    LinkHarness h;
    auto module = h.bus.addModule(3);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(waitUntil([&] { return !h.sequencer.running(); }, 5000));
    // After the first run, bytes 2 onward of the transmit report are set to their own index and
    // byte 1 to 'x'.
    HidReport &transmit = h.sequencer.sequencer().transmitReport();
    for (std::size_t i = 2; i < kReportSize; ++i)
        transmit[i] = static_cast<std::uint8_t>(i);
    transmit[1] = 'x';
    ASSERT_TRUE(h.start());
    const auto reports = module->reportsReceived();
    ASSERT_EQ(reports.size(), 2u);
    // The first start report came from a fresh transmit report: "00 53" is byte 0 = 0 and byte 1 =
    // 'S', and every later byte is 0.
    EXPECT_EQ(toHex(reports[0]).substr(0, 5), "00 53");
    for (std::size_t i = 2; i < kReportSize; ++i)
        EXPECT_EQ(reports[0][i], 0) << "fresh transmit report, byte " << i;
    // The second start report keeps the bytes the test wrote and only overwrites byte 0 with 0 and
    // byte 1 with 'S'.
    HidReport expected = transmit;
    expected[0] = 0;
    expected[1] = 'S';
    EXPECT_EQ(toHex(reports[1]), toHex(expected));
}

TEST(Connect, UnplugEndsTheReaderSilentlyAndTheNextCommandConnectsAgain) {
    LinkHarness h;
    auto module = h.bus.addModule(3);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(waitUntil([&] { return !h.sequencer.running(); }, 5000));
    // The unplug closes the link with no error box; a start made while unplugged fails with Cannot
    // find, and once the module is plugged in again it connects, bringing its start-report count
    // to two over both connections.
    module->unplug();
    ASSERT_TRUE(waitUntil([&] { return !h.sequencer.connected(); }, 5000));
    EXPECT_TRUE(h.frontend.errors.isEmpty());

    EXPECT_FALSE(h.start());
    EXPECT_EQ(h.frontend.errors, QStringList{"Cannot find TALVORN"});

    module->plugIn();
    EXPECT_TRUE(h.start());
    ASSERT_TRUE(waitUntil([&] { return !h.sequencer.running(); }, 5000));
    EXPECT_EQ(startReports(*module), 2u);
    EXPECT_TRUE(h.sequencer.connected());
}
