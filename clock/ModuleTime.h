#pragma once

#include "device/HidReport.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace talvorn {

// The module's clock as the utility shows it. Fields that do not form a valid value
// leave the zero date (30 December 1899) and midnight in their place.
struct ModuleTime {
    QDate date{1899, 12, 30};
    QTime time{0, 0};
};

// Reads the clock fields of a T reply: hour, minute, second, day, month, year - 2000 in
// bytes 2..7. An invalid date leaves the time at midnight too, even when the time fields
// are valid; a valid date with an invalid time keeps the date.
ModuleTime ModuleTimeFromReply(const HidReport &reply);

// "Module Time: <long time>\nModule Date: <short date>" in the user's locale.
QString ModuleTimeText(const ModuleTime &moduleTime);

} // namespace talvorn
