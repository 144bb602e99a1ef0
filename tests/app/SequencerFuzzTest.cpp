#include "support/WindowFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace talvorn;
using namespace talvorn::test;

// Random replies in random states, straight into the sequencer of the real window:
// whatever arrives, nothing crashes and nothing is read outside a buffer (run under
// the sanitizer build in CI).
TEST(SequencerFuzz, RandomRepliesInRandomStates) {
    WindowFixture f;
    TMainForm &form = f.create();
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> smallState(0, 45);
    for (int i = 0; i < 5000; ++i) {
        Session &session = form.session();
        session.commsState = (i % 10 == 0) ? static_cast<std::uint32_t>(random())
                                           : static_cast<std::uint32_t>(smallState(random));
        // Some replies look like the identity reply, so the states behind it run too.
        for (auto &b : session.receiveReport)
            b = static_cast<std::uint8_t>(byte(random));
        if (i % 2 == 0) {
            session.receiveReport[2] = 0;
            session.receiveReport[3] = 1;
            session.receiveReport[4] = 2;
        }
        // A run of follow-up replies lets multi-step conversations go deep.
        for (int step = 0; step < 8 && session.commsState != kIdle; ++step) {
            form.HandleDeviceReport();
            for (auto &b : session.receiveReport)
                b = static_cast<std::uint8_t>(byte(random));
        }
    }
    SUCCEED();
}
