#include "ConversationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The states each command's conversation may be in, as the registry declares them.
bool stateOf(const Command &command, std::uint32_t state) {
    return std::ranges::count(command.kind().states, state) > 0;
}

} // namespace

// Random replies (now and then none at all) to random commands in the real window and
// reader thread. After every reply the sequencer is idle or in a state of the running
// conversation; once a conversation is over the progress bar is hidden unless one still
// runs, and no conversation shows more than one result box. Nothing crashes or reads
// outside a buffer (run under the sanitizer build in CI).
TEST(SequencerFuzz, RandomRepliesKeepTheSequencerSound) {
    ConversationWindow w;
    w.f.form->sequencer().setReplyTimeout(std::chrono::milliseconds(40));
    std::mt19937 random(20261212);
    const Command *running = nullptr;
    int outsideItsStates = 0;
    w.f.module->setResponder([&](const HidReport &request) -> std::optional<HidReport> {
        if (running && !stateOf(*running, w.f.form->sequencer().commsState()))
            ++outsideItsStates;
        if (random() % 40 == 0)
            return std::nullopt;
        HidReport reply;
        for (auto &b : reply)
            b = static_cast<std::uint8_t>(random());
        // Most identity replies pass, so the states behind them run too.
        if (request[1] == kStart && random() % 4 != 0) {
            reply[2] = 0;
            reply[3] = 1;
            reply[4] = 2;
        }
        if (random() % 3 == 0)
            reply[1] = random() % 2 ? 'T' : 'E';
        return reply;
    });

    for (int round = 0; round < 300; ++round) {
        const Command &command = kCommands[random() % std::size(kCommands)];
        SCOPED_TRACE(testing::Message() << "round " << round << " " << command.name);
        const qsizetype boxesBefore = w.f.dialogs.informations.size();
        const std::uint32_t stateBefore = w.f.form->sequencer().commsState();
        const std::size_t reportsBefore = w.f.module->reportCount();
        running = &command;
        w.f.click(command.button);
        ASSERT_TRUE(waitUntil([&] { return !w.f.form->sequencer().running(); }, 3000));
        ASSERT_EQ(outsideItsStates, 0);
        const std::uint32_t state = w.f.form->sequencer().commsState();
        if (w.f.module->reportCount() == reportsBefore)
            EXPECT_EQ(state, stateBefore) << "a refused command leaves the state alone";
        else
            EXPECT_TRUE(state == kIdle || stateOf(command, state)) << state;
        EXPECT_LE(w.f.dialogs.informations.size() - boxesBefore, 1);
        if (state == kIdle || command.name != std::string("Download"))
            EXPECT_TRUE(w.bar()->isHidden());
    }
}
