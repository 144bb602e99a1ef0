/*
 * Tests ModuleWatch on a simulated bus whose plugging is reported by a listing of the bus taken
 * every 10 ms. Each test builds a WatchHarness, adds simulated modules, starts the watch and waits
 * on the event log that the moduleAdded and moduleRemoved signals fill. The start reports a module
 * received show how often it was asked. The busy flag and the calls to settle, resume and refresh
 * come from the test thread, and the order of these calls decides what the watch may do.
 */
#include "modules/ModuleWatch.h"
#include "protocol/IdentityCheck.h"
#include "sim/SimulatedBus.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The condition never holds, so waitUntil lasts the whole `ms` and only lets pending work run
// meanwhile.
void serveEvents(int ms) {
    waitUntil([] { return false; }, ms);
}

// Counts received reports whose byte 1 is kStart, the number of times this module was asked to
// start.
int startReports(const SimulatedModule &module) {
    const auto reports = module.reportsReceived();
    return int(std::count_if(reports.begin(), reports.end(),
                             [](const HidReport &r) { return r[1] == kStart; }));
}

// A watch on a simulated bus, told of plugging by a quick look at the bus's listing.
struct WatchHarness {
    SimulatedBus bus;
    // Declared after bus, so the watch is built on a bus that exists and is destroyed before it.
    ModuleWatch watch{bus};
    bool busy = false;
    std::vector<QString> events; // "+74565 sim:a", "-74565 sim:a"

    WatchHarness() {
        watch.addEvents(std::make_unique<ListingDeviceEvents>(bus, std::chrono::milliseconds(10)));
        // The watch reads this flag through the callback, so a test can turn busy on and off
        // between looks at the bus.
        watch.setBusy([this] { return busy; });
        QObject::connect(&watch, &ModuleWatch::moduleAdded, [this](const ModuleEntry &m) {
            // SerialText gives "-" for a module not identified, as the program-mode and mute cases
            // show ("+- sim:boot").
            events.push_back("+" + SerialText(m) + " " + QString::fromStdString(m.path));
        });
        QObject::connect(&watch, &ModuleWatch::moduleRemoved, [this](const ModuleEntry &m) {
            events.push_back("-" + SerialText(m) + " " + QString::fromStdString(m.path));
        });
    }

    std::shared_ptr<SimulatedModule> add(const std::string &path, std::uint32_t serial,
                                         unsigned revision = 3) {
        // Revision 1 makes a module that lists in program mode; the default of 3 lists as running.
        auto module = bus.addModule(revision, path);
        module->setSerialNumber(serial);
        return module;
    }

    // Returns false at the timeout, which the tests turn into an assertion failure.
    bool waitForEvents(std::size_t count, int timeoutMs = 3000) {
        return waitUntil([&] { return events.size() >= count; }, timeoutMs);
    }
};

} // namespace

TEST(ModuleWatch, FollowsModulesComingAndGoingAndAsksEachOnceWhileItStays) {
    WatchHarness h;
    auto a = h.add("sim:a", 1001);
    auto b = h.add("sim:b", 1002);
    h.watch.start();
    ASSERT_TRUE(h.waitForEvents(2));
    EXPECT_EQ(h.events, (std::vector<QString>{"+1001 sim:a", "+1002 sim:b"}));
    ASSERT_EQ(h.watch.modules().size(), 2u);
    EXPECT_TRUE(h.watch.modules()[0].identified);
    EXPECT_TRUE(h.watch.modules()[0].simulated);

    b->unplug();
    ASSERT_TRUE(h.waitForEvents(3));
    EXPECT_EQ(h.events.back(), "-1002 sim:b");
    b->plugIn();
    ASSERT_TRUE(h.waitForEvents(4));
    EXPECT_EQ(h.events.back(), "+1002 sim:b") << "a module that comes back is asked again";
    auto c = h.add("sim:c", 1003);
    ASSERT_TRUE(h.waitForEvents(5));
    EXPECT_EQ(h.events.back(), "+1003 sim:c");

    // Some more looks at the bus: nothing new is asked of modules that stayed.
    serveEvents(100);
    EXPECT_EQ(startReports(*a), 1);
    // Two start reports for b: one at the first listing, one after it was plugged back in.
    EXPECT_EQ(startReports(*b), 2);
    EXPECT_EQ(startReports(*c), 1);
    for (const auto &module : {a, b, c})
        EXPECT_EQ(module->reportsReceived().size(), std::size_t(startReports(*module)))
            << "the start report alone";
}

TEST(ModuleWatch, AModuleInProgramModeIsListedAndSentNothing) {
    WatchHarness h;
    auto module = h.add("sim:boot", 1, 1);
    h.watch.start();
    ASSERT_TRUE(h.waitForEvents(1));
    EXPECT_EQ(h.events.front(), "+- sim:boot");
    EXPECT_EQ(h.watch.modules().front().mode, ModuleEntry::Mode::ProgramMode);
    EXPECT_TRUE(module->reportsReceived().empty());
}

TEST(ModuleWatch, AModuleThatDoesNotAnswerIsListedWithWhy) {
    WatchHarness h;
    h.watch.setIdentifyTimeout(std::chrono::milliseconds(100));
    auto module = h.add("sim:mute", 7);
    module->holdReplyTo(1); // its reply never comes
    h.watch.start();
    ASSERT_TRUE(h.waitForEvents(1));
    const ModuleEntry &entry = h.watch.modules().front();
    EXPECT_FALSE(entry.identified);
    EXPECT_TRUE(entry.problem.contains("no reply")) << entry.problem.toStdString();
    EXPECT_EQ(h.events.front(), "+- sim:mute");
}

// A conversation under way is never crossed by a listing or a start report of the watch.
TEST(ModuleWatch, NothingIsListedOrAskedWhileBusyAndSettleEndsWhatRuns) {
    WatchHarness h;
    auto a = h.add("sim:a", 1001);
    h.watch.start();
    // Only listed, not yet asked, which is why asked() is false on the next lines.
    h.watch.settle(); // the first listing, taken in at once
    ASSERT_EQ(h.watch.modules().size(), 1u);
    EXPECT_FALSE(h.watch.modules()[0].asked()) << "not asked yet: nothing ran after settle()";

    h.busy = true;
    auto b = h.add("sim:b", 1002);
    serveEvents(150);
    EXPECT_TRUE(h.events.empty());
    EXPECT_EQ(h.watch.modules().size(), 1u) << "not even listed while busy";
    EXPECT_TRUE(a->reportsReceived().empty());
    EXPECT_TRUE(b->reportsReceived().empty());

    h.busy = false;
    // Clearing busy and calling resume() lets the watch list b and ask both modules, each exactly
    // once.
    h.watch.resume();
    ASSERT_TRUE(h.waitForEvents(2));
    EXPECT_EQ(startReports(*a), 1);
    EXPECT_EQ(startReports(*b), 1);
}

TEST(ModuleWatch, ADeviceToldGoneIsAskedAgainWhenItComesBackAtItsPath) {
    WatchHarness h;
    auto a = h.add("sim:a", 1001);
    h.watch.start();
    ASSERT_TRUE(h.waitForEvents(1));
    // Unplugged and back between two looks: only the system's event says it went.
    a->setSerialNumber(2002); // another module at the same path
    // The upper-case path still finds "sim:a". The watch reports the module gone and then the one
    // now at that path, with its new serial 2002.
    h.watch.refresh(QStringLiteral("SIM:A"));
    ASSERT_TRUE(h.waitForEvents(3));
    EXPECT_EQ(h.events, (std::vector<QString>{"+1001 sim:a", "-1001 sim:a", "+2002 sim:a"}));
}
