/*
 * Tests how a module's clock reply becomes a date and time, and how the read-time conversation
 * handles replies while it waits in state 42. ModuleTimeFromReply is checked on its own against a
 * table of field values. It is then checked through a SequencerHarness whose conversation
 * readWaitingForTheClock has already taken past its identity, so each reply lands in the
 * clock-reply state. The harness records shown boxes, told outcomes and sent reports; tests clear
 * these between steps so each assertion sees one reply's effects only. Locale-dependent text is
 * compared under a DefaultLocale that puts the previous locale back.
 */
#include "ClockTestSupport.h"

#include "clock/ClockConversation.h"
#include "clock/ModuleTime.h"

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Expected whenever the reply's day, month and year do not form a real date: such a reply gives
// this fixed day, never an invalid QDate.
const QDate kZeroDate(1899, 12, 30);
// Expected when hour, minute or second is out of range, and also when the date is invalid, even if
// the time fields themselves are fine.
const QTime kMidnight(0, 0);

// One raw reply with the time and date it must give; name goes to SCOPED_TRACE so a failing row
// can be told apart.
struct ReplyCase {
    const char *name;
    HidReport reply;
    QTime time;
    QDate date;
};

// The year byte is an offset from 2000, so 12 gives 2012 and 255 gives 2255. 29 February with byte
// 12 (a leap year) is kept; with byte 13 it becomes the zero date. A bad date also resets the
// time, while a bad time leaves a good date.
const ReplyCase kReplyCases[] = {
    {"a valid clock", clockReply(10, 20, 30, 5, 6, 12), QTime(10, 20, 30), QDate(2012, 6, 5)},
    {"month 13 zeroes the valid time too", clockReply(10, 20, 30, 5, 13, 12), kMidnight, kZeroDate},
    {"month 0", clockReply(10, 20, 30, 5, 0, 12), kMidnight, kZeroDate},
    {"day 0", clockReply(10, 20, 30, 0, 6, 12), kMidnight, kZeroDate},
    {"31 June", clockReply(10, 20, 30, 31, 6, 12), kMidnight, kZeroDate},
    {"29 February of a leap year", clockReply(1, 2, 3, 29, 2, 12), QTime(1, 2, 3),
     QDate(2012, 2, 29)},
    {"29 February of another year", clockReply(1, 2, 3, 29, 2, 13), kMidnight, kZeroDate},
    {"hour 25 keeps the date", clockReply(25, 20, 30, 5, 6, 12), kMidnight, QDate(2012, 6, 5)},
    {"minute 60 keeps the date", clockReply(10, 60, 30, 5, 6, 12), kMidnight, QDate(2012, 6, 5)},
    {"second 60 keeps the date", clockReply(10, 20, 60, 5, 6, 12), kMidnight, QDate(2012, 6, 5)},
    {"the last second of the last year", clockReply(23, 59, 59, 31, 12, 255), QTime(23, 59, 59),
     QDate(2255, 12, 31)},
    {"every field 0xFF", clockReply(255, 255, 255, 255, 255, 255), kMidnight, kZeroDate},
};

} // namespace

// No conversation here: each table row goes straight through the conversion.
TEST(ModuleTime, ReplyFieldsToDateAndTime) {
    for (const ReplyCase &c : kReplyCases) {
        SCOPED_TRACE(c.name);
        const ModuleTime moduleTime = ModuleTimeFromReply(c.reply);
        EXPECT_EQ(moduleTime.time, c.time);
        EXPECT_EQ(moduleTime.date, c.date);
    }
}

TEST(ModuleTime, TextUsesTheLongTimeAndShortDateOfTheLocale) {
    // German formats make the date read 05.06.12. The text is checked against the helper and
    // against fixed pieces, so a helper drifting together with ModuleTimeText would still be
    // caught.
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    const QString text = ModuleTimeText({QDate(2012, 6, 5), QTime(10, 20, 30)});
    EXPECT_EQ(text, moduleTimeText(QTime(10, 20, 30), QDate(2012, 6, 5)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Module Time: 10:20:30"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nModule Date: 05.06.12"))) << text.toStdString();
}

// State 42, one reply after another in the same conversation: E shows the missing clock
// and the conversation rests there, not over, so a T that still comes is its result and
// the completion is told once, of that.
TEST(ClockReplyState, HandlesEachReplyLetter) {
    // One reply fed to the resting conversation. shown is the single frontend event expected, and
    // outcome is the name outcomeName gives.
    struct Step {
        const char *name;
        HidReport reply;
        QString shown;       // "" when nothing is shown
        std::string outcome; // "" when the completion is not told
        std::uint32_t stateAfter;
    };
    // The harness records an error box as "error:" followed by its text.
    const QString noClock = QStringLiteral("error:") + NoClockMessage();
    const Step steps[] = {
        {"another letter: ignored", reportOf({0, 'S', 10, 20, 30, 5, 6, 12}), {}, "", kClockReply},
        {"E: no clock, state stays", reportOf({0, 'E'}), noClock, "", kClockReply},
        {"E again", reportOf({0, 'E', 10, 20, 30, 5, 6, 12}), noClock, "", kClockReply},
        {"lower-case t is not T", reportOf({0, 't', 10, 20, 30, 5, 6, 12}), {}, "", kClockReply},
        {"T after E still gives the time", clockReply(10, 20, 30, 5, 6, 12), {}, "done", kIdle},
    };
    SequencerHarness h;
    // A line put in the log before the conversation starts, to show that reading the time never
    // clears or writes the log.
    h.frontend.log << QStringLiteral("kept");
    const auto read = readWaitingForTheClock(h);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Events and outcomes are cleared each step, so a step's expectations cover its own reply
        // only.
        h.frontend.events.clear();
        h.outcomes.clear();
        // Every reply in state 42 returns Idle, whether it is ignored, rests the conversation or
        // ends it.
        EXPECT_EQ(h.reply(step.reply), Sequencer::After::Idle);
        EXPECT_EQ(h.frontend.events,
                  step.shown.isEmpty() ? QStringList() : QStringList(step.shown));
        EXPECT_EQ(outcomeNames(h.outcomes), step.outcome.empty()
                                                ? std::vector<std::string>{}
                                                : std::vector<std::string>{step.outcome});
        EXPECT_EQ(h.state(), step.stateAfter);
    }
    // Only the final T set the time. The S, E and t replies carried the same clock bytes but left
    // it unset.
    ASSERT_TRUE(read->moduleTime());
    EXPECT_EQ(read->moduleTime()->time, QTime(10, 20, 30));
    EXPECT_EQ(read->moduleTime()->date, QDate(2012, 6, 5));
    // Handling replies in state 42 never transmits a report.
    EXPECT_TRUE(h.sent.empty());
    EXPECT_EQ(h.frontend.log, QStringList(QStringLiteral("kept")));
}

// A driver that cannot wait for a late report (the command line's) has the sequencer end
// the resting clock: with the failure it rested on, its box not shown twice, or, resting
// on a letter it does not know, as a reply that held no result. Either way once.
TEST(ClockReplyState, ARestingClockIsEndedOnceBySequencer) {
    const struct {
        const char *name;
        HidReport reply;
        std::string outcome;
        QStringList errors;
    } cases[] = {
        {"no clock", reportOf({0, 'E'}), "NoClock", {NoClockMessage()}},
        {"unknown letter",
         reportOf({0, 'S'}),
         "Refused",
         {QStringLiteral("TALVORN's reply to report 2 (T) held no result")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case, so errors and outcomes start empty.
        SequencerHarness h;
        readWaitingForTheClock(h);
        h.reply(c.reply);
        // After E or an unknown letter the conversation rests with no outcome told yet.
        EXPECT_TRUE(h.sequencer.resting());
        EXPECT_TRUE(h.outcomes.empty());
        h.sequencer.endResting();
        // The second call finds nothing resting; the single entry in outcomes proves it added
        // nothing.
        h.sequencer.endResting(); // nothing left to end
        EXPECT_EQ(outcomeNames(h.outcomes), std::vector<std::string>{c.outcome});
        // For E the box was already shown at the reply, so it appears once; for an unknown letter
        // the only box is the one endResting adds.
        EXPECT_EQ(h.frontend.errors, c.errors);
        EXPECT_EQ(h.state(), kIdle);
        // A clock that arrives after the end meets an idle sequencer: it returns Idle and tells no
        // second outcome.
        EXPECT_EQ(h.reply(clockReply(10, 20, 30, 5, 6, 12)), Sequencer::After::Idle);
        EXPECT_EQ(h.outcomes.size(), 1u) << "a late clock after the end is no one's";
    }
}

// The conversation gives the time as the reply has it; the window shows it as this text.
TEST(ClockReplyState, GivesInvalidFieldsAsTheZeroDateAndMidnight) {
    // A fixed locale, so the expected text does not depend on the machine running the test.
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const ReplyCase cases[] = {
        {"10:20:30 5 June 2012", clockReply(10, 20, 30, 5, 6, 12), QTime(10, 20, 30),
         QDate(2012, 6, 5)},
        {"month 13", clockReply(10, 20, 30, 5, 13, 12), kMidnight, kZeroDate},
        {"hour 25", clockReply(25, 20, 30, 5, 6, 12), kMidnight, QDate(2012, 6, 5)},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        SequencerHarness h;
        const auto read = readWaitingForTheClock(h);
        h.reply(c.reply);
        // The result goes out as the outcome and moduleTime; no box is shown for it.
        EXPECT_TRUE(h.frontend.errors.isEmpty());
        EXPECT_TRUE(h.frontend.informations.isEmpty()) << "the window shows the result";
        ASSERT_EQ(outcomeNames(h.outcomes), std::vector<std::string>{"done"});
        ASSERT_TRUE(read->moduleTime());
        EXPECT_EQ(read->moduleTime()->time, c.time);
        EXPECT_EQ(read->moduleTime()->date, c.date);
        // An invalid reply is still shown, as the zero date and midnight, not refused.
        EXPECT_EQ(ModuleTimeText(*read->moduleTime()), moduleTimeText(c.time, c.date));
        EXPECT_EQ(h.state(), kIdle);
    }
}

