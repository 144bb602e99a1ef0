#include "ConfigTestSupport.h"

#include "config/ConfigMapping.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"

#include <gtest/gtest.h>

#include <random>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The states a handler may leave behind, from the state it ran in.
bool allowedNext(std::uint32_t from, std::uint32_t to) {
    if (from == kWriteStart || from == kReadStart)
        return to == kIdle || to == from + 1;
    if (from == kWriteDone || from == kReadDone)
        return to == kIdle;
    if (IsConfigWriteState(from) || IsConfigReadState(from))
        return to == from + 1;
    return to == from;
}

} // namespace

// Random replies, records and counters in random states of both conversations: the
// handlers neither crash nor read or write outside their buffers (run under the
// sanitizers in CI), send at most one report and move only along their tables.
TEST(ConfigConversationRobustness, RandomRepliesInRandomStates) {
    std::mt19937 random(0x7A1F0);
    auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    auto oneIn = [&](unsigned n) { return random() % n == 0; };

    RecordingFrontend frontend;
    int sentNow = 0;
    Session session(frontend, [&](const HidReport &report) {
        ++sentNow;
        ASSERT_EQ(report[0], 0);
    });
    ServerConfig config = defaultConfig();
    ConfigBlockBuffer block{};

    for (int round = 0; round < 20000; ++round) {
        // Mostly follow the conversation; now and then jump to any state.
        if (session.commsState == kIdle || oneIn(3))
            session.commsState = 7 + random() % 14; // 7..20, 14 has no handler
        if (oneIn(5))
            session.blockNumber = byte();
        if (oneIn(50))
            std::ranges::generate(config.bytes(), byte);
        if (oneIn(50))
            std::ranges::generate(block, byte);
        std::ranges::generate(session.receiveReport, byte);
        if (oneIn(2)) { // lets the identity check pass
            session.receiveReport[2] = 0;
            session.receiveReport[3] = 1;
            session.receiveReport[4] = 2;
        }

        const std::uint32_t state = session.commsState;
        sentNow = 0;
        if (IsConfigWriteState(state))
            HandleConfigWriteState(session, config);
        else if (IsConfigReadState(state))
            HandleConfigReadState(session, config, block);

        ASSERT_LE(sentNow, 1) << "state " << state;
        ASSERT_TRUE(allowedNext(state, session.commsState))
            << state << " -> " << session.commsState;
        const ConfigFields fields = ConfigToForm(config);
        ASSERT_LE(fields.deviceName.size(), 32);
        ASSERT_LE(fields.httpUserName.size(), 32);
        ASSERT_LE(fields.ethernetName.size(), 16);
        frontend = RecordingFrontend{};
    }
}
