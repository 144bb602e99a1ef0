// The window against a simulated module told to fail, as talvorn-config --simulate-fault
// builds it: each rehearsable failure ends in the window's own box.

#include "sim/SimulatedStack.h"
#include "support/WindowFixture.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

// Each case builds its own simulated stack and window, so a fault set for one case never reaches
// the next.
TEST(SimulatedFaultWindow, EachFaultShowsItsBox) {
    struct Case {
        const char *fault;
        const char *button;
        QString box;      // the error box's first line
        QString holds = {}; // its second: what a module cut off now holds
    };
    // The same silent fault gives a different second line per button: a cut-off read changed
    // nothing, a cut-off write may have left part of the configuration, and a cut-off set-time
    // leaves the clock unsure.
    const Case cases[] = {
        {"program-mode", "ReadButton", "TALVORN is in Program Mode"},
        {"no-clock", "ReadTimeButton", "This appware does not support"},
        {"silent-after=1", "ReadButton", "TALVORN stopped answering",
         "Nothing on the module was changed."},
        {"silent-after=3", "WriteButton", "TALVORN stopped answering",
         "The module may hold part of the new configuration: write it again."},
        {"silent-after=1", "SetTimeButton", "TALVORN stopped answering",
         "The module's clock may or may not be set: set it again."},
        {"in-use", "WriteButton", "TALVORN is in use by another program"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        SimulatedSideOptions simulated;
        // An empty result means the fault text parsed; any message stops this case.
        ASSERT_EQ(ParseSimulatedFault(QString::fromLatin1(c.fault), simulated.faults), QString());
        BusStackOptions options;
        options.simulated = MakeSimulatedSide(simulated);
        BusStack stack(std::move(options));
        ASSERT_FALSE(stack.problem());
        WindowFixture f;
        f.platform.bus = &stack.bus();
        f.create();
        // A short reply timeout lets a silent module end in its error box well inside the
        // five-second wait below.
        f.form->sequencer().setReplyTimeout(std::chrono::milliseconds(300));

        f.click(c.button);
        ASSERT_TRUE(waitUntil([&] { return !f.dialogs.errors.isEmpty(); }, 5000))
            << f.find<QPlainTextEdit>("LogMemo")->toPlainText().toStdString()
            << f.dialogs.shown.join('|').toStdString();
        EXPECT_EQ(f.dialogs.errors.size(), 1);
        EXPECT_EQ(f.dialogs.errors.front().section('\n', 0, 0), c.box);
        // Cases without a second line leave it unchecked.
        if (!c.holds.isEmpty())
            EXPECT_EQ(f.dialogs.errors.front().section('\n', 1, 1), c.holds);
        EXPECT_TRUE(f.dialogs.informations.isEmpty());
        // The link is shut while the stack it uses is still alive; the stack is declared before
        // the fixture and so outlives it.
        f.form->shutdownLink();
    }
}
