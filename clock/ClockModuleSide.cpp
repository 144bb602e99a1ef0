/*
 * Simulates the module's answer to clock reports, keeping the module's clock as an offset in
 * milliseconds from the host clock, held in ModuleMemory.
 */
#include "clock/ClockModuleSide.h"

#include "clock/SetTimeReport.h"

namespace talvorn {
namespace {

std::optional<HidReport> answerClock(const HidReport &request, ModuleMemory &memory,
                                     const ModuleTraits &traits) {
    HidReport reply{};
    if (!traits.hasClock) {
        reply[1] = kNoClock;
        return reply;
    }
    if (request[2] == kClockWrite) {
        // The request's fields sit one byte later than the reply's, because byte 2 holds W: day in
        // 6, month in 7, year offset in 8.
        const QDate date(kFirstClockYear + request[8], request[7], request[6]);
        const QTime time(request[3], request[4], request[5]);
        if (date.isValid() && time.isValid())
            memory.clockOffsetMs = traits.hostClock().msecsTo(QDateTime(date, time));
    }
    // A set of 10:05:00 while the host reads 10:00:00 stores 300000, so every later reply is the
    // host clock plus five minutes.
    const QDateTime now = traits.hostClock().addMSecs(memory.clockOffsetMs);
    reply[1] = kClock;
    reply[2] = static_cast<std::uint8_t>(now.time().hour());
    reply[3] = static_cast<std::uint8_t>(now.time().minute());
    reply[4] = static_cast<std::uint8_t>(now.time().second());
    reply[5] = static_cast<std::uint8_t>(now.date().day());
    reply[6] = static_cast<std::uint8_t>(now.date().month());
    reply[7] = static_cast<std::uint8_t>(now.date().year() - kFirstClockYear);
    return reply;
}

} // namespace

const ModuleSide &ClockModuleSide() {
    static const ModuleSide side{{kClock}, answerClock};
    return side;
}

} // namespace talvorn
