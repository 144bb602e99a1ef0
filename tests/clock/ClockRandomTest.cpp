#include "ClockTestSupport.h"

#include "clock/ClockConversation.h"
#include "clock/ModuleTime.h"

#include <gtest/gtest.h>

#include <random>

using namespace talvorn;
using namespace talvorn::test;

// Random replies in the clock states, with a fixed seed so a failure repeats: nothing
// crashes, at most one report goes out per reply, and the state stays within the clock's.
TEST(ClockRandomReplies, NeverLeaveTheConversationsRules) {
    std::mt19937 random(20120605);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };

    ClockSession s;
    int shownTimes = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::uint32_t stateBefore = s.session.commsState == kIdle
                                              ? kClockSetStart + std::uint32_t(below(3))
                                              : s.session.commsState;
        s.session.commsState = stateBefore;

        HidReport &reply = s.session.receiveReport;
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

        const std::size_t sentBefore = s.sent.size();
        const qsizetype infosBefore = s.frontend.informations.size();
        HandleClockState(s.session, [&]() -> QDateTime {
            if (below(10) == 0)
                return {}; // an invalid clock must not crash either
            const qint64 ms = std::uniform_int_distribution<qint64>(-70'000'000'000'000LL,
                                                                    250'000'000'000'000LL)(random);
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        });

        ASSERT_LE(s.sent.size(), sentBefore + 1) << i;
        if (s.sent.size() > sentBefore) {
            const HidReport &out = s.sent.back();
            ASSERT_EQ(out[0], 0) << i;
            ASSERT_EQ(out[1], 'T') << i;
            ASSERT_EQ(out[2], stateBefore == kClockSetStart ? 'W' : 'R') << i;
            ASSERT_EQ(s.session.commsState, kClockReply) << i;
        } else {
            ASSERT_TRUE(s.session.commsState == kIdle || s.session.commsState == kClockReply) << i;
        }
        if (s.frontend.informations.size() > infosBefore) {
            ++shownTimes;
            ASSERT_TRUE(s.frontend.informations.back().startsWith(QStringLiteral("Module Time: ")));
        }
        const ModuleTime moduleTime = ModuleTimeFromReply(reply);
        ASSERT_TRUE(moduleTime.date.isValid() && moduleTime.time.isValid()) << i;

        if (s.sent.size() > 1000)
            s.sent.clear();
        if (s.frontend.events.size() > 1000) {
            s.frontend.events.clear();
            s.frontend.informations.clear();
            s.frontend.errors.clear();
            s.frontend.log.clear();
        }
    }
    EXPECT_GT(shownTimes, 0);
}
