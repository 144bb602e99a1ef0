/*
 * Builds the set-time report and its error text, and turns the two pickers into one clock value.
 */
#include "clock/SetTimeReport.h"

namespace talvorn {

QString ClockYearOutOfRangeText(int year) {
    // The three placeholders take the year and the two ends of the range, for example 1999, 2000
    // and 2255.
    return QStringLiteral("Cannot set the time: the year %1 is outside the years TALVORN's "
                          "clock holds (%2 to %3).\nCheck the PC's date.")
        .arg(year)
        .arg(kFirstClockYear)
        .arg(kLastClockYear);
}

bool FillSetTimeReport(HidReport &report, const QDateTime &clock) {
    const QDate date = clock.date();
    const QTime time = clock.time();
    // The year is checked before any byte is written, so a false return leaves the report as it
    // was.
    const std::optional<std::uint8_t> year = setTimeYearByte(date.year());
    if (!year)
        return false;
    report[0] = 0;
    report[1] = kClock;
    report[2] = kClockWrite;
    report[3] = static_cast<std::uint8_t>(time.hour());
    report[4] = static_cast<std::uint8_t>(time.minute());
    report[5] = static_cast<std::uint8_t>(time.second());
    report[6] = static_cast<std::uint8_t>(date.day());
    report[7] = static_cast<std::uint8_t>(date.month());
    // For example, 2024 gives 24; 2256 has already been refused above.
    report[8] = *year;
    return true;
}

QDateTime PickerClock(const QDateTime &datePicker, const QDateTime &timePicker) {
    // A wall-clock value without a zone, so a daylight-saving gap cannot shift the
    // time the user picked.
    return QDateTime(datePicker.date(), timePicker.time(), Qt::UTC);
}

} // namespace talvorn
