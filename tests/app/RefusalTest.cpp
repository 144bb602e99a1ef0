/*
 * Checks that a command refused before anything is sent ends the same way through Port1Comms and
 * through BlockingDriver: one error box with the case's text, one result carrying the failure and
 * the conversation, and no report reaching the module. The three refusals are no module on the
 * bus, a module in program mode, and a module held by another program. A second test refuses a
 * command while another conversation waits on a held reply, and checks that the running one keeps
 * its state and still finishes.
 */
#include "protocol/BlockingDriver.h"
#include "app/Port1CommsUnit.h"
#include "sim/SimulatedBus.h"
#include "support/EventWait.h"
#include "support/ProbeConversation.h"
#include "support/RecordingFrontend.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace talvorn;
using namespace talvorn::test;

namespace {

enum class Module { None, ProgramMode, InUse };

struct RefusalCase {
    const char *name;
    Module module;
    ConversationFailure failure;
    const char *box;
};

const RefusalCase kRefusals[] = {
    {"no module", Module::None, ConversationFailure::NotFound, "Cannot find TALVORN"},
    {"program mode", Module::ProgramMode, ConversationFailure::ProgramMode,
     "TALVORN is in Program Mode"},
    {"in use", Module::InUse, ConversationFailure::InUse, "TALVORN is in use by another program"},
};

// No module leaves the bus empty and returns null, which callers test before looking at received
// reports. Program mode differs only by the argument passed to addModule, and in use only by the
// lock flag.
std::shared_ptr<SimulatedModule> addModule(SimulatedBus &bus, Module module) {
    if (module == Module::None)
        return nullptr;
    auto added = bus.addModule(module == Module::ProgramMode ? 1 : 3);
    added->setHeldByAnotherProgram(module == Module::InUse);
    return added;
}

} // namespace

// A command refused before its start report ends through the sequencer like every other
// end, in both drivers: its box once, its completion once with the conversation handed
// back, nothing sent.
TEST(Refusal, EndsThroughTheSequencerOnceInBothDrivers) {
    // Each case runs twice, each time with its own bus and frontend, so nothing one driver leaves
    // behind is seen by the other.
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        {
            SimulatedBus bus;
            const auto module = addModule(bus, c.module);
            RecordingFrontend frontend;
            Port1Comms sequencer(bus, frontend);
            int completions = 0;
            std::optional<ConversationOutcome> outcome;
            // Start returns false, yet the completion has already run when it returns: the count
            // is checked at once, with no wait.
            EXPECT_FALSE(sequencer.Start(
                std::make_unique<ProbeConversation>(kProbeState),
                [&](std::unique_ptr<Conversation> back, const ConversationOutcome &o) {
                    ++completions;
                    // The refused conversation is handed back to the completion rather than
                    // dropped.
                    EXPECT_NE(back, nullptr);
                    outcome = o;
                }));
            EXPECT_EQ(completions, 1);
            ASSERT_TRUE(outcome);
            EXPECT_EQ(outcome->failure, c.failure);
            EXPECT_EQ(frontend.errors, QStringList{c.box});
            EXPECT_EQ(sequencer.commsState(), kIdle);
            if (module)
                EXPECT_TRUE(module->reportsReceived().empty());
        }
        {
            SimulatedBus bus;
            const auto module = addModule(bus, c.module);
            RecordingFrontend frontend;
            // The 500 ms limit is not reached here, since nothing is sent and no reply is awaited.
            BlockingDriver driver(bus, frontend, std::chrono::milliseconds(500));
            const auto ran = driver.run(std::make_unique<ProbeConversation>(kProbeState));
            EXPECT_EQ(ran.outcome.failure, c.failure);
            EXPECT_NE(ran.conversation, nullptr);
            EXPECT_EQ(frontend.errors, QStringList{c.box});
            EXPECT_EQ(driver.reportsSent(), 0);
            if (module)
                EXPECT_TRUE(module->reportsReceived().empty());
        }
    }
}

// A refused command leaves the conversation that runs alone: it still gets its reply and
// keeps its state.
TEST(Refusal, LeavesTheRunningConversationAlone) {
    SimulatedBus bus;
    const auto module = bus.addModule(3);
    // Holding the reply keeps the probe mid-exchange, so the second Start arrives while the first
    // still runs.
    module->holdReplyTo(1);
    RecordingFrontend frontend;
    Port1Comms sequencer(bus, frontend);
    ASSERT_TRUE(sequencer.Start(std::make_unique<ProbeConversation>(kProbeState), {}));
    ASSERT_TRUE(waitUntil([&] { return module->holdingReply(); }));
    module->setHeldByAnotherProgram(true); // the next command's lock is refused
    // The refusal must neither stop the running probe nor move the shared state to the refused
    // command's kOtherProbeState.
    EXPECT_FALSE(sequencer.Start(std::make_unique<ProbeConversation>(kOtherProbeState), {}));
    EXPECT_TRUE(sequencer.running());
    EXPECT_EQ(sequencer.commsState(), kProbeState);
    module->releaseHeldReply();
    ASSERT_TRUE(waitUntil([&] { return !sequencer.running(); }, 5000));
    EXPECT_EQ(sequencer.commsState(), kProbeState) << "the probe rests after its identity";
    // Only the probe's one report reached the module; the refused command sent nothing.
    EXPECT_EQ(module->reportsReceived().size(), 1u);
}
