#include "ClockTestSupport.h"

#include "clock/ClockConversation.h"
#include "clock/ModuleTime.h"

#include <gtest/gtest.h>

#include <random>

using namespace talvorn;
using namespace talvorn::test;

// Random replies to the clock conversations, with a fixed seed so a failure repeats:
// nothing crashes, at most one report goes out and at most one outcome (with at most one
// box) comes per reply, and the state stays within the clock's.
TEST(ClockRandomReplies, NeverLeaveTheConversationsRules) {
    std::mt19937 random(20120605);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto randomClock = [&]() -> QDateTime {
        if (below(10) == 0)
            return {}; // an invalid clock must not crash either
        const qint64 ms = std::uniform_int_distribution<qint64>(-70'000'000'000'000LL,
                                                                250'000'000'000'000LL)(random);
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    };

    SequencerHarness h;
    ClockConversation *clock = nullptr;
    int results = 0;
    for (int i = 0; i < 20000; ++i) {
        if (h.state() == kIdle) {
            if (below(2))
                clock = h.start(std::make_unique<ClockSetConversation>(randomClock));
            else
                clock = h.start(std::make_unique<ClockReadConversation>());
        }
        const std::uint32_t stateBefore = h.state();
        ASSERT_TRUE(stateBefore == kClockSetStart || stateBefore == kClockReadStart ||
                    stateBefore == kClockReply)
            << i;

        HidReport reply;
        for (std::uint8_t &byte : reply)
            byte = static_cast<std::uint8_t>(below(256));
        if (below(2)) { // often a good identity, so the start states go on
            reply[2] = 0;
            reply[3] = 1;
            reply[4] = 2;
        }
        const std::uint8_t letters[] = {'T', 'E', reply[1]};
        reply[1] = letters[below(3)];
        if (below(2)) { // often plausible clock fields, so valid times come up too
            reply[2] = static_cast<std::uint8_t>(below(26));
            reply[5] = static_cast<std::uint8_t>(below(33));
            reply[6] = static_cast<std::uint8_t>(below(14));
        }

        const std::size_t sentBefore = h.sent.size();
        const std::size_t outcomesBefore = h.outcomes.size();
        const qsizetype errorsBefore = h.frontend.errors.size();
        h.reply(reply);

        ASSERT_LE(h.sent.size(), sentBefore + 1) << i;
        if (h.sent.size() > sentBefore) {
            const HidReport &out = h.sent.back();
            ASSERT_EQ(out[0], 0) << i;
            ASSERT_EQ(out[1], 'T') << i;
            ASSERT_EQ(out[2], stateBefore == kClockSetStart ? 'W' : 'R') << i;
            ASSERT_EQ(h.state(), kClockReply) << i;
        } else {
            ASSERT_TRUE(h.state() == kIdle || h.state() == kClockReply) << i;
        }
        ASSERT_TRUE(h.frontend.informations.isEmpty()) << i << ": the window shows results";
        ASSERT_LE(h.outcomes.size(), outcomesBefore + 1) << i;
        ASSERT_LE(h.frontend.errors.size(), errorsBefore + 1) << i;
        if (h.outcomes.size() > outcomesBefore) {
            const ConversationOutcome &outcome = h.outcomes.back();
            // A box exactly for a failure.
            ASSERT_EQ(h.frontend.errors.size(), errorsBefore + (outcome.done() ? 0 : 1)) << i;
            if (outcome.done()) {
                ++results;
                ASSERT_EQ(stateBefore, kClockReply) << i;
                ASSERT_EQ(reply[1], 'T') << i;
                ASSERT_TRUE(clock->moduleTime()) << i;
                const ModuleTime expected = ModuleTimeFromReply(reply);
                ASSERT_EQ(clock->moduleTime()->date, expected.date) << i;
                ASSERT_EQ(clock->moduleTime()->time, expected.time) << i;
                ASSERT_EQ(h.state(), kIdle) << i;
            } else if (outcomeName(outcome) == "NoClock") {
                ASSERT_EQ(stateBefore, kClockReply) << i;
                ASSERT_EQ(reply[1], 'E') << i;
                ASSERT_EQ(h.state(), kClockReply) << i; // at rest: a T may still come
            } else {
                ASSERT_NE(stateBefore, kClockReply) << i;
                ASSERT_TRUE(
                    *outcome.failure == ConversationFailure::NotWebServer ||
                    (outcomeName(outcome) == "ClockOutOfRange" && stateBefore == kClockSetStart))
                    << i << ": " << outcomeName(outcome);
                ASSERT_EQ(h.state(), kIdle) << i;
            }
        } else {
            // The one box without an end: E in state 42 shows the missing clock and rests.
            const bool noClock = stateBefore == kClockReply && reply[1] == 'E';
            ASSERT_EQ(h.frontend.errors.size(), errorsBefore + (noClock ? 1 : 0)) << i;
            if (noClock)
                ASSERT_EQ(h.state(), kClockReply) << i; // at rest: a T may still come
        }
        const ModuleTime moduleTime = ModuleTimeFromReply(reply);
        ASSERT_TRUE(moduleTime.date.isValid() && moduleTime.time.isValid()) << i;

        if (h.sent.size() > 1000)
            h.sent.clear();
        if (h.frontend.events.size() > 1000) {
            h.frontend.events.clear();
            h.frontend.errors.clear();
            h.frontend.log.clear();
            h.outcomes.clear();
        }
    }
    EXPECT_GT(results, 0);
}
