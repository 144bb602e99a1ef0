// The window against a simulated module told to fail, as talvorn-config --simulate-fault
// builds it: each rehearsable failure ends in the window's own box.

#include "sim/SimulatedStack.h"
#include "support/WindowFixture.h"

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

TEST(SimulatedFaultWindow, EachFaultShowsItsBox) {
    struct Case {
        const char *fault;
        const char *button;
        QString box; // the error box's first line
    };
    const Case cases[] = {
        {"program-mode", "ReadButton", "TALVORN is in Program Mode"},
        {"no-clock", "ReadTimeButton", "This appware does not support"},
        {"silent-after=1", "ReadButton", "TALVORN stopped answering"},
        {"in-use", "WriteButton", "TALVORN is in use by another program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        SimulatedSideOptions simulated;
        ASSERT_EQ(ParseSimulatedFault(QString::fromLatin1(c.fault), simulated.faults), QString());
        BusStackOptions options;
        options.simulated = MakeSimulatedSide(simulated);
        BusStack stack(std::move(options));
        ASSERT_FALSE(stack.problem());
        WindowFixture f;
        f.platform.bus = &stack.bus();
        f.create();
        f.form->sequencer().setReplyTimeout(std::chrono::milliseconds(300));

        f.click(c.button);
        ASSERT_TRUE(waitUntil([&] { return !f.dialogs.errors.isEmpty(); }, 5000));
        EXPECT_EQ(f.dialogs.errors.size(), 1);
        EXPECT_EQ(f.dialogs.errors.front().section('\n', 0, 0), c.box);
        EXPECT_TRUE(f.dialogs.informations.isEmpty());
        f.form->shutdownLink();
    }
}
