#include "ConfigTestSupport.h"

#include "config/ConfigMapping.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"

#include <gtest/gtest.h>

#include <random>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The states a conversation may be in after a reply, from the state it took it in.
bool allowedNext(std::uint32_t from, std::uint32_t to) {
    if (from == kWriteStart || from == kReadStart)
        return to == kIdle || to == from + 1;
    if (from == kWriteDone || from == kReadDone)
        return to == kIdle;
    return to == from + 1;
}

} // namespace

// Random replies to both conversations started from random records, now and then
// abandoned for a new one: the conversations neither crash nor read or write outside
// their buffers (run under the sanitizers in CI), send at most one report per reply and
// move only along their tables.
TEST(ConfigConversationRobustness, RandomRepliesInRandomStates) {
    std::mt19937 random(0x7A1F0);
    auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
    auto oneIn = [&](unsigned n) { return random() % n == 0; };

    SequencerHarness h;
    int sentNow = 0;
    h.onSend = [&](const HidReport &report) {
        ++sentNow;
        ASSERT_EQ(report[0], 0);
    };
    ConfigReadConversation *read = nullptr;

    for (int round = 0; round < 20000; ++round) {
        if (h.state() == kIdle || oneIn(10)) {
            ServerConfig config = defaultConfig();
            if (oneIn(3))
                std::ranges::generate(config.bytes(), byte);
            read = nullptr;
            if (oneIn(2))
                read = h.start(std::make_unique<ConfigReadConversation>(config));
            else
                h.start(std::make_unique<ConfigWriteConversation>(config));
        }
        HidReport reply;
        std::ranges::generate(reply, byte);
        if (oneIn(2)) { // lets the identity check pass
            reply[2] = 0;
            reply[3] = 1;
            reply[4] = 2;
        }

        const std::uint32_t state = h.state();
        sentNow = 0;
        h.reply(reply);
        ASSERT_LE(sentNow, 1) << "state " << state;
        ASSERT_TRUE(allowedNext(state, h.state())) << state << " -> " << h.state();
        if (read) {
            const ConfigFields fields = ConfigToForm(read->record());
            ASSERT_LE(fields.deviceName.size(), 32);
            ASSERT_LE(fields.httpUserName.size(), 32);
            ASSERT_LE(fields.ethernetName.size(), 16);
        }
        h.frontend = RecordingFrontend{};
    }
}
