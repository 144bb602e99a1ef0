#pragma once

#include "device/HidReport.h"

#include <QDateTime>

#include <cstdint>
#include <optional>

namespace talvorn {

// The clock's letter, in both directions; a module without a clock answers it with
// kNoClock.
enum ClockLetter : std::uint8_t {
    kClock = 'T',
    kNoClock = 'E',
};

// Sub-command of the clock letter in byte 2.
enum ClockCommand : std::uint8_t {
    kClockWrite = 'W',
    kClockRead = 'R',
};

// The years the module's clock holds: its year byte is the year minus 2000.
inline constexpr int kFirstClockYear = 2000;
inline constexpr int kLastClockYear = kFirstClockYear + 255;

constexpr bool ClockYearFits(int year) {
    return year >= kFirstClockYear && year <= kLastClockYear;
}

// Byte 8 of the set-time report: the year minus 2000. None for a year the byte cannot
// hold: wrapped, 1999 would set the module to 2255.
constexpr std::optional<std::uint8_t> setTimeYearByte(int year) {
    if (!ClockYearFits(year))
        return std::nullopt;
    return static_cast<std::uint8_t>(year - kFirstClockYear);
}

// The error box for a clock whose year the module cannot hold.
QString ClockYearOutOfRangeText(int year);

// Writes bytes 0..8 of the set-time report (T, W, hour, minute, second, day, month, year
// byte); every other byte keeps what it holds. Milliseconds are dropped, never rounded.
// False, with the report untouched, when the clock's year does not fit the year byte.
bool FillSetTimeReport(HidReport &report, const QDateTime &clock);

// The clock value the two pickers stand for: only the day of the date picker and only
// the time of day of the time picker count.
QDateTime PickerClock(const QDateTime &datePicker, const QDateTime &timePicker);

} // namespace talvorn
