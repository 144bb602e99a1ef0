#pragma once

#include "clock/ClockConversation.h"
#include "device/HidReport.h"
#include "support/SequencerHarness.h"

#include <QDateTime>
#include <QLocale>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace talvorn::test {

// A report with the given bytes from byte 0 on and zeros after them.
inline HidReport reportOf(std::initializer_list<std::uint8_t> bytes) {
    HidReport report{};
    std::size_t i = 0;
    for (std::uint8_t byte : bytes)
        report[i++] = byte;
    return report;
}

// The module's answer to the start report: identity 0, 1, 2, serial number, version text.
inline HidReport identityReply(std::uint32_t serial, const std::string &version) {
    HidReport reply{};
    reply[1] = 'S';
    reply[3] = 1;
    reply[4] = 2;
    for (int i = 0; i < 4; ++i)
        reply[6 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
    for (std::size_t i = 0; i < version.size(); ++i)
        reply[10 + i] = static_cast<std::uint8_t>(version[i]);
    return reply;
}

// A clock reply: T, hour, minute, second, day, month, year byte.
inline HidReport clockReply(std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                            std::uint8_t day, std::uint8_t month, std::uint8_t year) {
    return reportOf({0, 'T', hour, minute, second, day, month, year});
}

// A read-time conversation past its identity, waiting in 42 for the module's clock, with
// nothing of its opening left in `h`'s records.
inline ClockReadConversation *readWaitingForTheClock(SequencerHarness &h) {
    auto read = h.start(std::make_unique<ClockReadConversation>());
    h.reply(identityReply(1, "v"));
    h.sent.clear();
    h.frontend.events.clear();
    return read;
}

// An outcome in a few words, for comparisons: "done" or the failure's name.
inline std::string outcomeName(const ConversationOutcome &outcome) {
    if (outcome.done())
        return "done";
    switch (*outcome.failure) {
    case ConversationFailure::NotFound:
        return "NotFound";
    case ConversationFailure::ProgramMode:
        return "ProgramMode";
    case ConversationFailure::InUse:
        return "InUse";
    case ConversationFailure::NotWebServer:
        return "NotWebServer";
    case ConversationFailure::Refused:
        // The clock's two refusals, told apart by the words they carry.
        if (outcome.message == NoClockMessage())
            return "NoClock";
        if (outcome.message.startsWith(QStringLiteral("Cannot set the time: the year")))
            return "ClockOutOfRange";
        return "Refused";
    case ConversationFailure::NoReply:
        return "NoReply";
    case ConversationFailure::LinkLost:
        return "LinkLost";
    case ConversationFailure::Stopped:
        return "Stopped";
    }
    return "?";
}

inline std::vector<std::string> outcomeNames(const std::vector<ConversationOutcome> &outcomes) {
    std::vector<std::string> names;
    for (const ConversationOutcome &outcome : outcomes)
        names.push_back(outcomeName(outcome));
    return names;
}

// The shown text, formatted as the user's locale does it.
inline QString moduleTimeText(const QTime &time, const QDate &date) {
    return QStringLiteral("Module Time: ") + QLocale().toString(time, QLocale::LongFormat) +
           QStringLiteral("\nModule Date: ") + QLocale().toString(date, QLocale::ShortFormat);
}

// Sets the default locale for one test and puts the old one back.
class DefaultLocale {
  public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

  private:
    QLocale saved_;
};

} // namespace talvorn::test

// Readable values in failure messages.
inline void PrintTo(const QDateTime &value, std::ostream *out) {
    *out << value.toString(Qt::ISODateWithMs).toStdString();
}
inline void PrintTo(const QDate &value, std::ostream *out) {
    *out << value.toString(Qt::ISODate).toStdString();
}
inline void PrintTo(const QTime &value, std::ostream *out) {
    *out << value.toString(Qt::ISODateWithMs).toStdString();
}
