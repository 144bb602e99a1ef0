#include "ClockTestSupport.h"

#include "clock/ClockConversation.h"
#include "clock/ModuleTime.h"

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

const QDate kZeroDate(1899, 12, 30);
const QTime kMidnight(0, 0);

struct ReplyCase {
    const char *name;
    HidReport reply;
    QTime time;
    QDate date;
};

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

TEST(ModuleTime, ReplyFieldsToDateAndTime) {
    for (const ReplyCase &c : kReplyCases) {
        SCOPED_TRACE(c.name);
        const ModuleTime moduleTime = ModuleTimeFromReply(c.reply);
        EXPECT_EQ(moduleTime.time, c.time);
        EXPECT_EQ(moduleTime.date, c.date);
    }
}

TEST(ModuleTime, TextUsesTheLongTimeAndShortDateOfTheLocale) {
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    const QString text = ModuleTimeText({QDate(2012, 6, 5), QTime(10, 20, 30)});
    EXPECT_EQ(text, moduleTimeText(QTime(10, 20, 30), QDate(2012, 6, 5)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Module Time: 10:20:30"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\nModule Date: 05.06.12"))) << text.toStdString();
}

// State 42, one reply after another in the same session.
TEST(ClockReplyState, HandlesEachReplyLetter) {
    struct Step {
        const char *name;
        HidReport reply;
        QString shown; // "" when nothing is shown
        std::uint32_t stateAfter;
    };
    const QString noClock = QStringLiteral("error:") + NoClockMessage();
    const QString shown1012 =
        QStringLiteral("info:") + moduleTimeText(QTime(10, 20, 30), QDate(2012, 6, 5));
    const Step steps[] = {
        {"another letter is ignored", reportOf({0, 'S', 10, 20, 30, 5, 6, 12}), {}, kClockReply},
        {"E: no clock, state stays", reportOf({0, 'E'}), noClock, kClockReply},
        {"E again", reportOf({0, 'E', 10, 20, 30, 5, 6, 12}), noClock, kClockReply},
        {"lower-case t is not T", reportOf({0, 't', 10, 20, 30, 5, 6, 12}), {}, kClockReply},
        {"T after E still shows the time", clockReply(10, 20, 30, 5, 6, 12), shown1012, kIdle},
    };
    ClockSession s;
    s.frontend.log << QStringLiteral("kept");
    s.session.commsState = kClockReply;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        s.frontend.events.clear();
        s.session.receiveReport = step.reply;
        HandleClockState(s.session, [] { return QDateTime::currentDateTime(); });
        EXPECT_EQ(s.frontend.events,
                  step.shown.isEmpty() ? QStringList() : QStringList(step.shown));
        EXPECT_EQ(s.session.commsState, step.stateAfter);
    }
    EXPECT_TRUE(s.sent.empty());
    EXPECT_EQ(s.frontend.log, QStringList(QStringLiteral("kept")));
}

TEST(ClockReplyState, ShowsInvalidFieldsAsTheZeroDateAndMidnight) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const ReplyCase cases[] = {
        {"10:20:30 5 June 2012", clockReply(10, 20, 30, 5, 6, 12), QTime(10, 20, 30),
         QDate(2012, 6, 5)},
        {"month 13", clockReply(10, 20, 30, 5, 13, 12), kMidnight, kZeroDate},
        {"hour 25", clockReply(25, 20, 30, 5, 6, 12), kMidnight, QDate(2012, 6, 5)},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        ClockSession s;
        s.session.commsState = kClockReply;
        s.session.receiveReport = c.reply;
        HandleClockState(s.session, [] { return QDateTime::currentDateTime(); });
        EXPECT_TRUE(s.frontend.errors.isEmpty());
        EXPECT_EQ(s.frontend.informations, QStringList(moduleTimeText(c.time, c.date)));
        EXPECT_EQ(s.session.commsState, kIdle);
    }
}

// The box is modal: whatever starts while it is open keeps its state when it closes.
TEST(ClockReplyState, IsIdleWhileTheTimeIsShown) {
    ClockSession s;
    s.session.commsState = kClockReply;
    s.session.receiveReport = clockReply(10, 20, 30, 5, 6, 12);
    std::uint32_t stateInBox = 99;
    s.frontend.onBox = [&](const QString &) {
        stateInBox = s.session.commsState;
        s.session.commsState = kReadStart; // a command started meanwhile
    };
    HandleClockState(s.session, [] { return QDateTime::currentDateTime(); });
    EXPECT_EQ(stateInBox, kIdle);
    EXPECT_EQ(s.session.commsState, kReadStart);
}
