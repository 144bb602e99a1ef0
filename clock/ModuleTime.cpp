#include "clock/ModuleTime.h"

#include <QLocale>

namespace talvorn {
namespace {
enum ReplyField : std::size_t {
    kHour = 2,
    kMinute = 3,
    kSecond = 4,
    kDay = 5,
    kMonth = 6,
    kYear = 7,
};
constexpr int kYearBase = 2000;
} // namespace

ModuleTime ModuleTimeFromReply(const HidReport &reply) {
    ModuleTime moduleTime;
    // The date is formed first and the time only after it, so a bad date keeps the
    // time at midnight whatever the time fields hold.
    const QDate date(kYearBase + reply[kYear], reply[kMonth], reply[kDay]);
    if (!date.isValid())
        return moduleTime;
    moduleTime.date = date;
    const QTime time(reply[kHour], reply[kMinute], reply[kSecond]);
    if (time.isValid())
        moduleTime.time = time;
    return moduleTime;
}

QString ModuleTimeText(const ModuleTime &moduleTime) {
    const QLocale locale;
    return QStringLiteral("Module Time: ") + locale.toString(moduleTime.time, QLocale::LongFormat) +
           QStringLiteral("\nModule Date: ") +
           locale.toString(moduleTime.date, QLocale::ShortFormat);
}

} // namespace talvorn
