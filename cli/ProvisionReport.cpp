#include "cli/ProvisionReport.h"

#include "base/CheckedWrite.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

namespace talvorn::cli {

namespace {

// A report is a line a module; a file far larger than any bench's is not one.
constexpr qint64 kMaxReportSize = 64 * 1024 * 1024;

} // namespace

QString ProvisionReport::open() {
    // Only a file of its own is read back: a device (/dev/full) has no modules to skip.
    if (QFileInfo(file_.fileName()).isFile()) {
        QFile existing(file_.fileName());
        if (!existing.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read the report: ") + existing.errorString();
        if (existing.size() > kMaxReportSize)
            return QStringLiteral("larger than %1 bytes: not a report").arg(kMaxReportSize);
        const QByteArray text = existing.read(kMaxReportSize);
        if (existing.error() != QFileDevice::NoError)
            return QStringLiteral("cannot read the report: ") + existing.errorString();
        // A line cut short by a crash is no module's: it is passed over, and ended.
        cutShort_ = !text.isEmpty() && !text.endsWith('\n');
        for (const QByteArray &line : text.split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value(QStringLiteral("outcome")).toString() == QLatin1String("done") &&
                object.value(QStringLiteral("serial")).isDouble())
                done_.insert(std::uint32_t(object.value(QStringLiteral("serial")).toInteger()));
        }
    }
    // Unbuffered: each line is in the file as its module ends, and a failed write says why.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return QStringLiteral("cannot open the report: ") + file_.errorString();
    return {};
}

QByteArray ProvisionReport::Line(const ProvisionRecord &record, const QDateTime &time) {
    QJsonObject object{
        // With its offset from UTC: a bench's report outlives a change of clocks.
        {QStringLiteral("time"), time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate)},
        {QStringLiteral("serial"),
         record.serial ? QJsonValue(qint64(*record.serial)) : QJsonValue()},
        {QStringLiteral("mac"), record.mac.isEmpty() ? QJsonValue() : QJsonValue(record.mac)},
        {QStringLiteral("revision"), record.revision},
        {QStringLiteral("device"), record.device},
        {QStringLiteral("fields"), record.fields ? QJsonValue(*record.fields) : QJsonValue()},
        {QStringLiteral("image"),
         record.imageSize
             ? QJsonValue(QJsonObject{{QStringLiteral("size"), qint64(*record.imageSize)},
                                      {QStringLiteral("sha256"), record.imageHash}})
             : QJsonValue()},
        {QStringLiteral("clock"), record.clock.isEmpty() ? QJsonValue() : QJsonValue(record.clock)},
        {QStringLiteral("verified"), record.verified ? QJsonValue(*record.verified) : QJsonValue()},
        {QStringLiteral("outcome"), record.outcome},
        {QStringLiteral("message"), record.message},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString ProvisionReport::append(const ProvisionRecord &record, const QDateTime &time) {
    const QByteArray line =
        (cutShort_ ? QByteArray("\n") : QByteArray()) + Line(record, time) + '\n';
    cutShort_ = false;
    return WriteAll(file_, line);
}

} // namespace talvorn::cli
