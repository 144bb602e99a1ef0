#include "clock/ClockTestSupport.h"

#include "clock/ClockConversation.h"
#include "clock/SetTimeReport.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

using Direction = SimulatedModule::Direction;

// The window against a module whose own clock stands still, so its replies are exact.
struct ClockWindow : WindowFixture {
    QDateTime moduleHostNow{QDate(2030, 1, 1), QTime(8, 0, 0)};

    ClockWindow() {
        module->setHostClock([this] { return moduleHostNow; });
        create();
        log()->setPlainText(QStringLiteral("an earlier line"));
    }

    QPlainTextEdit *log() const { return find<QPlainTextEdit>("LogMemo"); }
    QCheckBox *usePcTime() const { return find<QCheckBox>("UsePCTimeCheckBox"); }
    QDateTimeEdit *timePicker() const { return find<QDateTimeEdit>("SetTimeDateTimePicker"); }
    QDateTimeEdit *datePicker() const { return find<QDateTimeEdit>("SetDateDateTimePicker"); }

    // Clicks a button and waits for the conversation to end; the module's transcript of
    // it, both directions, whole reports in hex.
    std::vector<std::string> run(const char *button) {
        module->clearTranscript();
        click(button);
        EXPECT_TRUE(waitForIdle());
        std::vector<std::string> lines;
        for (const auto &entry : module->transcript())
            lines.push_back((entry.direction == Direction::ToModule ? "> " : "< ") +
                            toHex(entry.report));
        return lines;
    }

    // Bytes 3..8 of the last set-time report the module received.
    std::array<std::uint8_t, 6> lastSetTimeFields() const {
        const auto received = module->reportsReceived();
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if ((*it)[1] == 'T' && (*it)[2] == 'W')
                return {(*it)[3], (*it)[4], (*it)[5], (*it)[6], (*it)[7], (*it)[8]};
        ADD_FAILURE() << "no set-time report";
        return {};
    }
};

std::string to(const HidReport &report) {
    return "> " + toHex(report);
}
std::string from(const HidReport &report) {
    return "< " + toHex(report);
}

const HidReport kSimIdentity = identityReply(0x00012345, "Web Server 1.0 (simulated)");

} // namespace

// The fixture's PC clock is 10:20:30.999 on 5 June 2012.
TEST(ClockWindow, SetTimeSendsThePcClockAndShowsTheModuleTime) {
    ClockWindow w;
    const auto transcript = w.run("SetTimeButton");

    EXPECT_EQ(transcript, (std::vector<std::string>{
                              to(reportOf({0, 'S'})),
                              from(kSimIdentity),
                              to(reportOf({0, 'T', 'W', 10, 20, 30, 5, 6, 12})),
                              from(clockReply(10, 20, 30, 5, 6, 12)),
                          }));
    EXPECT_EQ(w.module->clock(), QDateTime(QDate(2012, 6, 5), QTime(10, 20, 30)));
    EXPECT_EQ(w.log()->toPlainText(),
              QStringLiteral("Appware Version:Web Server 1.0 (simulated)\nSerial Number: 74565"));
    EXPECT_EQ(w.dialogs.shown, QStringList(QStringLiteral("info:") +
                                           moduleTimeText(QTime(10, 20, 30), QDate(2012, 6, 5))));
}

// A read after a set: the log stays, and the reports carry what the set-time report
// left in the transmit report.
TEST(ClockWindow, ReadTimeLeavesTheLogAndShowsTheModuleTime) {
    ClockWindow w;
    w.run("SetTimeButton");
    const QString logAfterSet = w.log()->toPlainText();
    w.module->setClock(QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6)));
    w.dialogs.shown.clear();

    const auto transcript = w.run("ReadTimeButton");

    EXPECT_EQ(transcript, (std::vector<std::string>{
                              to(reportOf({0, 'S', 'W', 10, 20, 30, 5, 6, 12})),
                              from(kSimIdentity),
                              to(reportOf({0, 'T', 'R', 10, 20, 30, 5, 6, 12})),
                              from(clockReply(4, 5, 6, 3, 2, 31)),
                          }));
    EXPECT_EQ(w.log()->toPlainText(), logAfterSet);
    EXPECT_EQ(w.dialogs.shown, QStringList(QStringLiteral("info:") +
                                           moduleTimeText(QTime(4, 5, 6), QDate(2031, 2, 3))));
}

TEST(ClockWindow, ReadTimeOnAFreshWindowLeavesTheEarlierLog) {
    ClockWindow w;
    const auto transcript = w.run("ReadTimeButton");
    ASSERT_EQ(transcript.size(), 4u);
    EXPECT_EQ(transcript[2], to(reportOf({0, 'T', 'R'})));
    EXPECT_EQ(w.log()->toPlainText(), QStringLiteral("an earlier line"));
}

TEST(ClockWindow, AppwareWithoutClockShowsTheErrorAndWaitsInTheReplyState) {
    ClockWindow w;
    w.module->setHasClock(false);
    w.click("ReadTimeButton");
    ASSERT_TRUE(waitUntil([&] { return !w.dialogs.shown.isEmpty(); }, 5000));
    EXPECT_EQ(w.dialogs.shown, QStringList(QStringLiteral("error:") + NoClockMessage()));
    EXPECT_EQ(w.form->sequencer().commsState(), kClockReply);
    EXPECT_EQ(w.log()->toPlainText(), QStringLiteral("an earlier line"));
}

TEST(ClockWindow, WrongIdentityStopsBeforeTheClockAndKeepsTheLog) {
    ClockWindow w;
    w.module->setWrongIdentity(true);
    const auto transcript = w.run("SetTimeButton");
    EXPECT_EQ(transcript.size(), 2u); // the start report and its answer only
    EXPECT_EQ(w.dialogs.errors,
              QStringList(QStringLiteral("Application is not a TALVORN Web Server")));
    EXPECT_EQ(w.log()->toPlainText(), QStringLiteral("an earlier line"));
}

// The pickers are editable exactly while the PC clock is not used, and only then count.
TEST(ClockWindow, PickersSetTheClockWhileUsePcTimeIsUnchecked) {
    ClockWindow w;
    EXPECT_TRUE(w.usePcTime()->isChecked());
    EXPECT_FALSE(w.timePicker()->isEnabled());
    EXPECT_FALSE(w.datePicker()->isEnabled());
    // They start at the local time the window opened, not at a day long past.
    EXPECT_EQ(w.timePicker()->time(), QTime(10, 20, 30));
    EXPECT_EQ(w.datePicker()->date(), QDate(2012, 6, 5));
    // Shown as the system writes them, the year whole.
    EXPECT_TRUE(w.datePicker()->displayFormat().contains("yyyy"))
        << w.datePicker()->displayFormat().toStdString();
    EXPECT_FALSE(w.timePicker()->displayFormat().contains('t'))
        << w.timePicker()->displayFormat().toStdString();

    QTest::mouseClick(w.usePcTime(), Qt::LeftButton);
    ASSERT_FALSE(w.usePcTime()->isChecked());
    EXPECT_TRUE(w.timePicker()->isEnabled());
    EXPECT_TRUE(w.datePicker()->isEnabled());

    // As the window opened them: the time picker's time, the date picker's day.
    w.run("SetTimeButton");
    EXPECT_EQ(w.lastSetTimeFields(), (std::array<std::uint8_t, 6>{10, 20, 30, 5, 6, 12}));
    EXPECT_EQ(w.module->clock(), QDateTime(QDate(2012, 6, 5), QTime(10, 20, 30)));

    // The date picker's time and the time picker's date do not count.
    w.datePicker()->setDateTime(QDateTime(QDate(2011, 3, 4), QTime(23, 58, 57)));
    w.timePicker()->setTime(QTime(1, 2, 3));
    ASSERT_NE(w.timePicker()->date(), w.datePicker()->date());
    w.run("SetTimeButton");
    EXPECT_EQ(w.lastSetTimeFields(), (std::array<std::uint8_t, 6>{1, 2, 3, 4, 3, 11}));

    // Checked again: the pickers are disabled and ignored.
    QTest::mouseClick(w.usePcTime(), Qt::LeftButton);
    ASSERT_TRUE(w.usePcTime()->isChecked());
    EXPECT_FALSE(w.timePicker()->isEnabled());
    EXPECT_FALSE(w.datePicker()->isEnabled());
    w.run("SetTimeButton");
    EXPECT_EQ(w.lastSetTimeFields(), (std::array<std::uint8_t, 6>{10, 20, 30, 5, 6, 12}));
}

// The module's year byte holds 2000 to 2255: the date picker offers no other year, and a
// PC clock outside them is refused before the module is touched.
TEST(ClockWindow, AYearOutsideTheModulesRangeIsNeverSent) {
    ClockWindow w;
    EXPECT_EQ(w.datePicker()->minimumDate(), QDate(kFirstClockYear, 1, 1));
    EXPECT_EQ(w.datePicker()->maximumDate(), QDate(kLastClockYear, 12, 31));

    struct Case {
        QDateTime pcClock;
        bool sent;
    };
    const Case cases[] = {
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)), false},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), true},
        {QDateTime(QDate(2255, 12, 31), QTime(23, 59, 59)), true},
        {QDateTime(QDate(2256, 1, 1), QTime(0, 0, 0)), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pcClock.toString(Qt::ISODate).toStdString());
        w.fixedNow = c.pcClock;
        w.dialogs.errors.clear();
        w.module->clearTranscript();
        w.click("SetTimeButton");
        ASSERT_TRUE(w.waitForIdle());
        if (c.sent) {
            EXPECT_TRUE(w.dialogs.errors.isEmpty());
            EXPECT_EQ(w.lastSetTimeFields()[5], c.pcClock.date().year() - 2000);
        } else {
            EXPECT_EQ(w.dialogs.errors,
                      QStringList{ClockYearOutOfRangeText(c.pcClock.date().year())});
            EXPECT_TRUE(w.module->transcript().empty()) << "not even the start report";
        }
    }
}
