#pragma once

#include "device/HidReport.h"
#include "device/Session.h"

#include <QDateTime>

#include <cstdint>

namespace talvorn {

// Sub-command of the clock letter in byte 2.
enum ClockCommand : std::uint8_t {
    kClockWrite = 'W',
    kClockRead = 'R',
};

// Byte 8 of the set-time report: the year minus 2000, modulo 256.
constexpr std::uint8_t setTimeYearByte(int year) {
    // The low byte plus 48 is the same value: 2000 leaves 48 short of a multiple of 256.
    return static_cast<std::uint8_t>((year & 0xFF) + 48);
}

// Writes bytes 0..8 of the set-time report (T, W, hour, minute, second, day, month, year
// byte); every other byte keeps what it holds. Milliseconds are dropped, never rounded.
void FillSetTimeReport(HidReport &report, const QDateTime &clock);

// The clock value the two pickers stand for: only the day of the date picker and only
// the time of day of the time picker count.
QDateTime PickerClock(const QDateTime &datePicker, const QDateTime &timePicker);

// Fills the session's transmit report with the set-time report for `clock` and sends it.
void SendSetTimeReport(Session &session, const QDateTime &clock);

} // namespace talvorn
