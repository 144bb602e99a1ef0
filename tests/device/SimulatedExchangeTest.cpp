/*
 * Exercises SimulatedModule::exchange, which takes one report and returns the module's reply or
 * nothing. It also covers the settings that silence or unplug the module and the reply latency.
 */
#include "clock/SetTimeReport.h"
#include "config/ConfigRead.h"
#include "protocol/IdentityCheck.h"
#include "sim/SimulatedModule.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace talvorn;

namespace {

// Puts the command letter at byte 1 and an optional sub-command at byte 2; byte 0 stays zero.
HidReport report(std::uint8_t letter, std::uint8_t sub = 0) {
    HidReport r{};
    r[1] = letter;
    r[2] = sub;
    return r;
}

} // namespace

// talvorn-module serves the gadget one exchange at a time: each report gives the reply a
// reader would have read, or none where the module keeps silent.
TEST(SimulatedExchange, GivesEachReplyOrNoneWhenTheModuleKeepsSilent) {
    SimulatedModule module;
    module.loadFactoryConfiguration();
    // The first three exchanges get replies and the fourth onward get none. The fifth exchange
    // also unplugs the module, and the sixth, sent to an unplugged module, gets none.
    module.stopReplyingAfter(3);
    module.unplugAfter(5);
    const struct {
        HidReport request;
        bool replied;
        std::uint8_t letter;
    } steps[] = {
        {report(kStart), true, kStart},      {report(kMacAddress, 'R'), true, kMacAddress},
        {report(kClock, 'R'), true, kClock}, {report(kStart), false, 0},
        {report(kStart), false, 0}, // unplugs here
        {report(kStart), false, 0},
    };
    for (const auto &step : steps) {
        const std::optional<HidReport> reply = module.exchange(step.request);
        ASSERT_EQ(reply.has_value(), step.replied) << char(step.request[1]);
        if (reply)
            EXPECT_EQ((*reply)[1], step.letter);
    }
    EXPECT_FALSE(module.pluggedIn());
    // After plugging back in and calling stopReplyingAfter(0), the MAC address request is answered
    // again, with 0x02 at byte 2.
    module.plugIn();
    module.stopReplyingAfter(0);
    const std::optional<HidReport> mac = module.exchange(report(kMacAddress, 'R'));
    ASSERT_TRUE(mac);
    EXPECT_EQ((*mac)[2], 0x02);
}

TEST(SimulatedExchange, ReplyComesAfterTheSetLatencyAndLeavesNothingQueued) {
    SimulatedModule module;
    module.setLatency(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(module.exchange(report(kStart)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    HidReport left{};
    // A read on the current generation then times out with 0 within 50 ms. The reply was handed
    // back by exchange and not left queued for a reader.
    EXPECT_EQ(module.read(module.generation(), left, 50), 0);
}
