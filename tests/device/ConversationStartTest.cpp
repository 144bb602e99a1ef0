/*
 * Runs the real window and its reader thread: clicking ReadTimeButton must connect the link and
 * send the module a first report whose byte 1 is 'S'.
 */
#include "support/WindowFixture.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

TEST(ConversationStart, ReadTimeThroughRealWindowAndReaderThread) {
    WindowFixture f;
    f.create();
    f.click("ReadTimeButton");
    // Either kClockReadStart or commsState() 0 passes this wait. The checks after it rest on the
    // reports the module received, not on the state.
    ASSERT_TRUE(f.waitForState(kClockReadStart) || f.form->sequencer().commsState() == 0);
    const auto received = f.module->reportsReceived();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.front()[1], 'S');
    EXPECT_TRUE(f.form->link().connected());
}
