#pragma once

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>

namespace talvorn::cli {

// What one module got from provision, as its line of the report says it.
struct ProvisionRecord {
    QString device;
    QString revision;
    std::optional<std::uint32_t> serial; // none: the module did not say it
    QString mac;                         // empty: not read
    std::optional<QJsonObject> fields;   // the configuration written
    std::optional<std::int64_t> imageSize;
    QString imageHash; // SHA-256, hex
    QString clock;     // what the module reported after its clock was set
    std::optional<bool> verified;
    QString outcome; // done, failed, stopped, skipped
    QString message;
};

// provision --report FILE: one JSON object a line per module, appended and flushed as each
// module ends, so a crash loses no module that ended; the modules a report shows as done are
// skipped by the next run given it.
class ProvisionReport {
  public:
    explicit ProvisionReport(QString fileName) : file_(fileName) {}

    // Reads the modules done so far and opens the file to append; the system's reason when
    // it cannot be read or opened.
    QString open();
    bool isOpen() const { return file_.isOpen(); }
    bool done(std::uint32_t serial) const { return done_.contains(serial); }
    // One line, written and flushed; the system's reason when it was not.
    QString append(const ProvisionRecord &record, const QDateTime &time);

    // The line of one module, without its newline.
    static QByteArray Line(const ProvisionRecord &record, const QDateTime &time);

  private:
    QFile file_;
    std::set<std::uint32_t> done_;
    bool cutShort_ = false; // the file ends in a line a crash cut short
};

} // namespace talvorn::cli
