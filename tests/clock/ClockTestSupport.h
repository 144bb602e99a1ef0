#pragma once

#include "device/HidReport.h"
#include "device/Session.h"
#include "support/RecordingFrontend.h"

#include <QDateTime>
#include <QLocale>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace talvorn::test {

// A session whose reports go into a list, with a recording front end.
struct ClockSession {
    RecordingFrontend frontend;
    std::vector<HidReport> sent;
    Session session{frontend, [this](const HidReport &report) { sent.push_back(report); }};
};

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
