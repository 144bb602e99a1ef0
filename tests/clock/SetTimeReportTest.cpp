/*
 * Tests how a clock value becomes the set-time report, and how the start states of both clock
 * conversations react to the module's identity reply. FillSetTimeReport is compared byte for byte
 * on a report pre-filled with a marker, so the nine bytes it writes and any byte it must leave
 * alone are both checked. ClockYearFits and setTimeYearByte are swept over years on both sides of
 * 2000 to 2255. Through a SequencerHarness, state 40 (set) and state 41 (read) each get one
 * identity reply, and their log, sent reports, outcome and next state are compared.
 */
#include "ClockTestSupport.h"

#include "clock/ClockConversation.h"
#include "clock/SetTimeReport.h"

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

struct SetTimeCase {
    const char *name;
    QDateTime clock;
    // In report order from byte 3; the year byte is the year minus 2000.
    std::array<std::uint8_t, 6> fields; // hour, minute, second, day, month, year byte
};

QDateTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms));
}

// 23:59:59.999 on 31 December 2012 must give second 59 and stay in 2012: rounding up would carry
// the value into 2013.
const SetTimeCase kSetTimeCases[] = {
    {"milliseconds never round up", at(2012, 12, 31, 23, 59, 59, 999), {23, 59, 59, 31, 12, 12}},
    {"year 2000", at(2000, 1, 1, 0, 0, 0), {0, 0, 0, 1, 1, 0}},
    {"year 2012", at(2012, 6, 5, 10, 20, 30), {10, 20, 30, 5, 6, 12}},
    {"year 2255", at(2255, 12, 31, 23, 59, 59), {23, 59, 59, 31, 12, 255}},
};

} // namespace

TEST(SetTimeReport, FillsBytesZeroToEightAndKeepsTheRest) {
    for (const SetTimeCase &c : kSetTimeCases) {
        SCOPED_TRACE(c.name);
        HidReport report;
        // The marker stands for the bytes bytes 9 onward must keep.
        report.fill(0xA5); // what an earlier report left
        EXPECT_TRUE(FillSetTimeReport(report, c.clock));

        HidReport expected;
        expected.fill(0xA5);
        expected[0] = 0;
        expected[1] = 'T';
        expected[2] = 'W';
        std::copy(c.fields.begin(), c.fields.end(), expected.begin() + 3);
        EXPECT_EQ(toHex(report), toHex(expected));
    }
}

// Wrapped, 1999 would set the module to 2255 and 2256 to 2000: such a year is refused.
TEST(SetTimeReport, YearByteHoldsTheYears2000To2255Only) {
    // Both functions must agree at each year. For example, 2255 gives byte 255, but 2256 gives
    // nullopt rather than wrapping to 0, and -300 gives nullopt too.
    for (int year = -300; year <= 3000; ++year) {
        const bool fits = year >= 2000 && year <= 2255;
        ASSERT_EQ(ClockYearFits(year), fits) << year;
        ASSERT_EQ(setTimeYearByte(year),
                  fits ? std::optional<std::uint8_t>(year - 2000) : std::nullopt)
            << year;
    }
    // The last millisecond of 1999, the first instant of 2256, and year 1: each is refused, and
    // every byte, 0 to 2 included, keeps the marker.
    for (const QDateTime &clock :
         {at(1999, 12, 31, 23, 59, 59, 999), at(2256, 1, 1, 0, 0, 0), at(1, 1, 1, 12, 0, 0)}) {
        SCOPED_TRACE(clock.toString(Qt::ISODate).toStdString());
        HidReport report;
        report.fill(0xA5);
        EXPECT_FALSE(FillSetTimeReport(report, clock));
        HidReport untouched;
        untouched.fill(0xA5);
        EXPECT_EQ(toHex(report), toHex(untouched));
    }
}

// The date comes only from the first picker and the time of day only from the second. For example,
// 4 March 2011 23:58:57 with 2 January 1999 01:02:03 gives 01:02:03 on 4 March 2011, so the fields
// are 1, 2, 3, 4, 3, 11.
TEST(SetTimeReport, PickersGiveOnlyTheDayAndTheTimeOfDay) {
    struct Case {
        const char *name;
        QDateTime datePicker;
        QDateTime timePicker;
        std::array<std::uint8_t, 6> fields;
    };
    const Case cases[] = {
        {"the layout's start values",
         at(2009, 9, 22, 15, 16, 44),
         at(2009, 9, 22, 15, 17, 39),
         {15, 17, 39, 22, 9, 9}},
        {"own parts differ",
         at(2011, 3, 4, 23, 58, 57),
         at(1999, 1, 2, 1, 2, 3),
         {1, 2, 3, 4, 3, 11}},
        {"time picker's milliseconds dropped",
         at(2020, 2, 29, 0, 0, 0),
         at(2020, 1, 1, 12, 0, 59, 999),
         {12, 0, 59, 29, 2, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HidReport report{};
        // The return value is not checked because every case falls inside 2000 to 2255.
        FillSetTimeReport(report, PickerClock(c.datePicker, c.timePicker));
        EXPECT_EQ(report[1], 'T');
        EXPECT_EQ(report[2], 'W');
        const std::array<std::uint8_t, 6> fields{report[3], report[4], report[5],
                                                 report[6], report[7], report[8]};
        EXPECT_EQ(fields, c.fields);
    }
}

// State 40: identity lines into a cleared log, then the set-time report, then 42.
TEST(ClockSetState, ClearsTheLogAddsIdentityAndSendsTheSetTimeReport) {
    SequencerHarness h;
    // An old log line and a filled transmit buffer show that state 40 clears the log and writes
    // only bytes 0 to 8.
    h.frontend.log << QStringLiteral("an earlier line");
    h.transmitReport().fill(0x3C); // left by an earlier conversation
    int asked = 0;
    h.start(std::make_unique<ClockSetConversation>([&] {
        ++asked;
        return at(2012, 12, 31, 23, 59, 59, 999);
    }));
    // Starting sends only the S report; the clock callback has not been called yet.
    EXPECT_EQ(asked, 0) << "the clock is taken when the report is built";
    h.reply(identityReply(0xFFFFFFFF, "WebSrv 2.1"));

    EXPECT_EQ(asked, 1);
    // Order: the start report, the log cleared, version then serial logged (0xFFFFFFFF printed
    // unsigned as 4294967295), then the T report.
    EXPECT_EQ(h.frontend.events, QStringList({QStringLiteral("send:S"), QStringLiteral("clear"),
                                              QStringLiteral("log:Appware Version:WebSrv 2.1"),
                                              QStringLiteral("log:Serial Number: 4294967295"),
                                              QStringLiteral("send:T")}));
    ASSERT_EQ(h.sent.size(), 2u);
    HidReport expected;
    expected.fill(0x3C);
    // 59.999 seconds become 59, and 2012 gives year byte 12; bytes 9 onward stay 0x3C.
    const std::uint8_t head[] = {0, 'T', 'W', 23, 59, 59, 31, 12, 12};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(toHex(h.sent[1]), toHex(expected));
    // The conversation now waits in 42 for the clock reply, with no outcome yet.
    EXPECT_EQ(h.state(), kClockReply);
    EXPECT_TRUE(h.outcomes.empty());
}

// The button refuses such a year already; state 40 guards against a clock that moved
// on since: nothing is sent and the conversation ends with the reason.
TEST(ClockSetState, AYearTheModuleCannotHoldIsNotSent) {
    SequencerHarness h;
    h.start(std::make_unique<ClockSetConversation>([] { return at(2256, 1, 1, 0, 0, 0); }));
    h.reply(identityReply(1, "v"));

    // The clock gave 2256 when the report was built, so only the S report went out.
    ASSERT_EQ(h.sent.size(), 1u) << "the start report only";
    EXPECT_EQ(h.state(), kIdle);
    // The same text is shown as a box and carried as the outcome's message; outcomeName recognises
    // ClockOutOfRange by its opening words.
    EXPECT_EQ(h.frontend.errors, QStringList{ClockYearOutOfRangeText(2256)});
    EXPECT_EQ(outcomeNames(h.outcomes), std::vector<std::string>{"ClockOutOfRange"});
    EXPECT_EQ(h.outcomes[0].message, ClockYearOutOfRangeText(2256));
    EXPECT_TRUE(ClockYearOutOfRangeText(2256).contains("2256"));
    EXPECT_TRUE(ClockYearOutOfRangeText(2256).contains("2000 to 2255"));
}

// State 41: no log lines, the read-time report changes bytes 1 and 2 only, then 42.
TEST(ClockReadState, LeavesTheLogAndSendsTheReadTimeReport) {
    SequencerHarness h;
    h.frontend.log << QStringLiteral("kept");
    // Byte 0 becomes 0 and bytes 1 and 2 become T and R; the other bytes must keep 0x11.
    h.transmitReport().fill(0x11);
    h.start(std::make_unique<ClockReadConversation>());
    // Cleared after the start, so only the identity reply's events are compared.
    h.frontend.events.clear();
    h.reply(identityReply(1, "v"));

    EXPECT_EQ(h.frontend.events, QStringList(QStringLiteral("send:T")));
    EXPECT_EQ(h.frontend.log, QStringList(QStringLiteral("kept")));
    ASSERT_EQ(h.sent.size(), 2u);
    HidReport expected;
    expected.fill(0x11);
    expected[0] = 0;
    expected[1] = 'T';
    expected[2] = 'R';
    EXPECT_EQ(toHex(h.sent[1]), toHex(expected));
    EXPECT_EQ(h.state(), kClockReply);
}

// The same check runs for both conversations, built fresh by each factory.
TEST(ClockStartStates, WrongIdentityEndsTheConversationAndLeavesTheLog) {
    int asked = 0;
    const std::function<std::unique_ptr<Conversation>()> starts[] = {
        [&] {
            return std::make_unique<ClockSetConversation>([&] {
                ++asked;
                return QDateTime::currentDateTime();
            });
        },
        [] { return std::make_unique<ClockReadConversation>(); },
    };
    for (const auto &make : starts) {
        SequencerHarness h;
        const auto conversation = h.start(make());
        SCOPED_TRACE(conversation->name().toStdString());
        h.frontend.log << QStringLiteral("kept");
        h.frontend.events.clear();
        HidReport reply = identityReply(7, "other");
        // Breaks the expected identity 0, 1, 2 at its last byte.
        reply[4] = 3;
        h.reply(reply);

        EXPECT_EQ(h.frontend.events,
                  QStringList(QStringLiteral("error:Application is not a TALVORN Web Server")));
        EXPECT_EQ(h.frontend.log, QStringList(QStringLiteral("kept")));
        EXPECT_EQ(h.sent.size(), 1u) << "the start report only";
        EXPECT_EQ(h.state(), kIdle);
        EXPECT_EQ(outcomeNames(h.outcomes), std::vector<std::string>{"NotWebServer"});
    }
    // With a wrong identity, the set conversation never asks for the clock.
    EXPECT_EQ(asked, 0);
}

