/*
 * Checks the identity check on single replies. Only the identity bytes 0 1 2 pass, and a pass logs
 * the version text and serial number as the log mode asks. A refusal shows one error and ends with
 * a NotWebServer outcome. Each case runs a fresh harness whose probe conversation has already sent
 * its start report.
 */
#include "protocol/IdentityCheck.h"
#include "support/ProbeConversation.h"
#include "support/SequencerHarness.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Builds a reply with 'S' at byte 1, the three identity bytes at 2 to 4 and the serial
// little-endian at 6 to 9. The version text starts at byte 10 and holds at most 55 bytes, so it
// ends by byte 64.
HidReport identityReply(std::array<std::uint8_t, 3> identity, std::array<std::uint8_t, 4> serial,
                        const char *version) {
    HidReport reply{};
    reply[1] = 'S';
    std::copy(identity.begin(), identity.end(), reply.begin() + 2);
    std::copy(serial.begin(), serial.end(), reply.begin() + 6);
    std::memcpy(reply.data() + 10, version, std::min<std::size_t>(std::strlen(version), 55));
    return reply;
}

} // namespace

TEST(IdentityCheck, LogLinesAndRefusals) {
    struct Case {
        const char *name;
        HidReport reply;
        IdentityLog log;
        bool passes;
        QStringList events;
    };
    const std::string longVersion(60, 'V'); // no zero byte before the end of the report
    // The serial prints unsigned, so 0x80000000 logs 2147483648. A version with no zero byte stops
    // at the report's end, after 55 letters.
    const Case cases[] = {
        {"serial 1",
         identityReply({0, 1, 2}, {1, 0, 0, 0}, "WS 1.0"),
         IdentityLog::Add,
         true,
         {"log:Appware Version:WS 1.0", "log:Serial Number: 1"}},
        {"serial 0xFFFFFFFF",
         identityReply({0, 1, 2}, {0xFF, 0xFF, 0xFF, 0xFF}, ""),
         IdentityLog::Add,
         true,
         {"log:Appware Version:", "log:Serial Number: 4294967295"}},
        {"serial 0x80000000",
         identityReply({0, 1, 2}, {0, 0, 0, 0x80}, "x"),
         IdentityLog::Add,
         true,
         {"log:Appware Version:x", "log:Serial Number: 2147483648"}},
        {"version to byte 64",
         identityReply({0, 1, 2}, {2, 1, 0, 0}, longVersion.c_str()),
         IdentityLog::Add,
         true,
         {"log:Appware Version:" + QString(55, 'V'), "log:Serial Number: 258"}},
        {"clock set clears first",
         identityReply({0, 1, 2}, {5, 0, 0, 0}, "A"),
         IdentityLog::ClearThenAdd,
         true,
         {"clear", "log:Appware Version:A", "log:Serial Number: 5"}},
        {"clock read adds nothing",
         identityReply({0, 1, 2}, {5, 0, 0, 0}, "A"),
         IdentityLog::None,
         true,
         {}},
        {"0 1 3",
         identityReply({0, 1, 3}, {1, 0, 0, 0}, "A"),
         IdentityLog::Add,
         false,
         {"error:Application is not a TALVORN Web Server"}},
        {"1 1 2",
         identityReply({1, 1, 2}, {1, 0, 0, 0}, "A"),
         IdentityLog::ClearThenAdd,
         false,
         {"error:Application is not a TALVORN Web Server"}},
        {"0 0 2",
         identityReply({0, 0, 2}, {1, 0, 0, 0}, "A"),
         IdentityLog::None,
         false,
         {"error:Application is not a TALVORN Web Server"}},
    };
    for (const Case &c : cases) {
        SequencerHarness h;
        const auto probe = h.start(std::make_unique<ProbeConversation>(kProbeState, c.log));
        // Events from starting are cleared, so only the reply's effects are compared.
        h.frontend.events.clear();
        h.reply(c.reply);
        // The probe sees the reply only when the identity passes.
        EXPECT_EQ(probe->replies == 1, c.passes) << c.name;
        EXPECT_EQ(h.frontend.events, c.events) << c.name;
        EXPECT_EQ(h.state(), c.passes ? kProbeState : kIdle) << c.name;
        EXPECT_EQ(h.sent.size(), 1u) << c.name << ": the start report alone";
        if (!c.passes) {
            ASSERT_EQ(h.outcomes.size(), 1u) << c.name;
            EXPECT_EQ(h.outcomes[0].failure, ConversationFailure::NotWebServer) << c.name;
        }
    }
}
