#include "clock/SetTimeReport.h"

namespace talvorn {

void FillSetTimeReport(HidReport &report, const QDateTime &clock) {
    const QDate date = clock.date();
    const QTime time = clock.time();
    report[0] = 0;
    report[1] = kClock;
    report[2] = kClockWrite;
    report[3] = static_cast<std::uint8_t>(time.hour());
    report[4] = static_cast<std::uint8_t>(time.minute());
    report[5] = static_cast<std::uint8_t>(time.second());
    report[6] = static_cast<std::uint8_t>(date.day());
    report[7] = static_cast<std::uint8_t>(date.month());
    report[8] = setTimeYearByte(date.year());
}

QDateTime PickerClock(const QDateTime &datePicker, const QDateTime &timePicker) {
    // A wall-clock value without a zone, so a daylight-saving gap cannot shift the
    // time the user picked.
    return QDateTime(datePicker.date(), timePicker.time(), Qt::UTC);
}

void SendSetTimeReport(Session &session, const QDateTime &clock) {
    FillSetTimeReport(session.transmitReport, clock);
    session.send();
}

} // namespace talvorn
