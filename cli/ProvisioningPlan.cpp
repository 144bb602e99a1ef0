/*
 * Reads a provisioning plan: UTF-8 text in which the first line that is neither blank nor a
 * comment names the columns (serial and config field names), and each later line holds one
 * module's values. ReadProvisioningPlan reads the bytes in pieces up to kMaxPlanSize, and
 * ParseProvisioningPlan decodes and checks them. splitRecords then cuts the text into records of
 * cells, and the parser checks the header and every row. Each non-empty cell becomes a
 * "field=value" setting with {serial} replaced, tried on a scratch ConfigFields. The first problem
 * stops parsing and is returned with its line; PlanSettingsFor later looks up one serial's
 * settings.
 */
#include "cli/ProvisioningPlan.h"

#include "cli/CliOptions.h"
#include "cli/ConfigFieldNames.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <unordered_map>

namespace talvorn::cli {
namespace {

constexpr QLatin1String kSerialColumn("serial");
constexpr QLatin1String kSerialToken("{serial}");

// One record of cells. line is the file line the record starts on, even when a quoted cell runs
// over several lines.
struct Record {
    QStringList cells;
    int line = 0;
};

QString lineError(int line, const QString &message) {
    return QStringLiteral("line %1: %2").arg(line).arg(message);
}

// Splits the text into records of cells. Skipped lines never reach the caller.
std::optional<std::vector<Record>> splitRecords(const QString &text, QString &error) {
    std::vector<Record> records;
    // Counts from 1 and advances on every line end, inside quotes too, so record lines and errors
    // name lines of the file.
    int line = 1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // LF, CR LF or a CR alone (as older Mac programs save): each ends a line.
    auto atLineEnd = [&](qsizetype at) {
        return at >= n || text.at(at) == QLatin1Char('\n') || text.at(at) == QLatin1Char('\r');
    };
    // Consumes CR, LF or CR LF as one line end and counts it. At the end of the text it only
    // counts.
    auto skipLineEnd = [&] {
        if (i < n && text.at(i) == QLatin1Char('\r'))
            ++i;
        if (i < n && text.at(i) == QLatin1Char('\n'))
            ++i;
        ++line;
    };
    while (i < n) {
        // A comment or a blank line is skipped whole.
        qsizetype end = i;
        while (!atLineEnd(end))
            ++end;
        // Trimmed, so a line of spaces and an indented "# note" are both skipped.
        const QString whole = text.mid(i, end - i).trimmed();
        if (whole.isEmpty() || whole.startsWith(QLatin1Char('#'))) {
            i = end;
            skipLineEnd();
            continue;
        }
        Record record;
        record.line = line;
        // One pass per cell; a comma after a cell continues the loop, so "a," gives two cells, the
        // second empty.
        for (;;) {
            // One cell, i at its first character.
            while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
                ++i;
            QString cell;
            if (i < n && text.at(i) == QLatin1Char('"')) {
                // Kept because line moves on inside the quotes; an unclosed quote is reported
                // where it opened, not at the end of the file.
                const int opened = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        error = lineError(opened, QStringLiteral("a quote is never closed"));
                        return std::nullopt;
                    }
                    const QChar c = text.at(i);
                    if (c == QLatin1Char('"')) {
                        // A doubled quote is one quote of text: "say ""hi""" gives say "hi".
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            cell += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    // A line break inside quotes is text, but still a line of the file.
                    if (c == QLatin1Char('\n') ||
                        (c == QLatin1Char('\r') &&
                         (i + 1 >= n || text.at(i + 1) != QLatin1Char('\n'))))
                        ++line;
                    // Line breaks inside quotes are kept in the cell as they stand, CR LF
                    // included.
                    cell += c;
                    ++i;
                }
                while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
                    ++i;
                // Only spaces, a comma or a line end may follow a closing quote: "a"b fails here.
                if (!atLineEnd(i) && text.at(i) != QLatin1Char(',')) {
                    error = lineError(line, QStringLiteral("text after a closing quote"));
                    return std::nullopt;
                }
            } else {
                const qsizetype start = i;
                // An unquoted cell runs to the next comma or line end, and its spaces either side
                // are trimmed.
                while (!atLineEnd(i) && text.at(i) != QLatin1Char(',')) {
                    if (text.at(i) == QLatin1Char('"')) {
                        error = lineError(line, QStringLiteral("a quote inside an unquoted cell; "
                                                               "quote the whole cell and double "
                                                               "the quote"));
                        return std::nullopt;
                    }
                    ++i;
                }
                cell = text.mid(start, i - start).trimmed();
            }
            record.cells << cell;
            if (i < n && text.at(i) == QLatin1Char(',')) {
                ++i;
                continue;
            }
            // No comma follows, so the record ends with this line.
            skipLineEnd();
            break;
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

PlanReadResult ParseProvisioningPlan(const QByteArray &bytes) {
    PlanReadResult result;
    // Stateless, so hasError covers the whole input at once, including a sequence cut off at the
    // end.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) {
        result.error = QStringLiteral("not UTF-8 text");
        return result;
    }
    // A leading byte order mark is dropped so it does not become part of the first column name.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.contains(QChar(0))) {
        result.error = QStringLiteral("not a text file (it holds a zero byte)");
        return result;
    }
    const std::optional<std::vector<Record>> records = splitRecords(text, result.error);
    if (!records)
        return result;
    // Only blank or comment lines: there is not even a header.
    if (records->empty()) {
        result.error = QStringLiteral("the plan is empty: its first line names the columns, "
                                      "serial and field names");
        return result;
    }

    const Record &header = records->front();
    const QStringList fields = ConfigFieldNames();
    qsizetype serialColumn = -1;
    for (qsizetype c = 0; c < header.cells.size(); ++c) {
        const QString &name = header.cells.at(c);
        // indexOf finds the first cell of that name, so a later repeat differs from c: for
        // "serial,x,x", c is 2 and indexOf gives 1.
        if (header.cells.indexOf(name) != c)
            return {{}, lineError(header.line, QStringLiteral("column '%1' is named twice").arg(name))};
        if (name == kSerialColumn)
            serialColumn = c;
        else if (!fields.contains(name))
            return {{},
                    lineError(header.line,
                              QStringLiteral("unknown column '%1'; the columns are serial and the "
                                             "fields %2")
                                  .arg(name, fields.join(QStringLiteral(", ")))),
                    true};
    }
    if (serialColumn < 0)
        return {{}, lineError(header.line, QStringLiteral("no 'serial' column"))};
    result.plan.columns = header.cells;
    std::unordered_map<std::uint32_t, int> lineOfSerial;

    for (std::size_t r = 1; r < records->size(); ++r) {
        const Record &record = (*records)[r];
        // Every row needs exactly the header's count: a row of 3 cells under 4 columns fails, and
        // a trailing comma counts as a cell.
        if (record.cells.size() != header.cells.size())
            return {{},
                    lineError(record.line, QStringLiteral("%1 cells where the first line names %2 "
                                                          "columns")
                                               .arg(record.cells.size())
                                               .arg(header.cells.size()))};
        ProvisioningPlan::Row row;
        row.line = record.line;
        const QString serialText = record.cells.at(serialColumn);
        const std::optional<std::uint32_t> serial = ParseSerialNumber(serialText);
        if (!serial)
            return {{}, lineError(record.line,
                                  QStringLiteral("'%1' is not a serial number").arg(serialText))};
        row.serial = *serial;
        // Looked up, not searched: a plan near the size limit holds some 500000 rows.
        if (const auto [earlier, added] = lineOfSerial.try_emplace(row.serial, record.line);
            !added)
            return {{}, lineError(record.line, QStringLiteral("serial number %1 has a row on "
                                                              "line %2 already")
                                                   .arg(row.serial)
                                                   .arg(earlier->second))};
        // Each cell is tried on a scratch record, so a bad value is found now, with its line.
        ConfigFields scratch;
        for (qsizetype c = 0; c < record.cells.size(); ++c) {
            // An empty cell adds no setting: that field is not set for this module.
            if (c == serialColumn || record.cells.at(c).isEmpty())
                continue;
            // The header name and cell join as a setting; with column name, cell unit-{serial} and
            // serial 42 it becomes name=unit-42.
            const QString setting =
                SubstituteSerial(header.cells.at(c) + QLatin1Char('=') + record.cells.at(c), row.serial);
            if (const QString problem = ApplyFieldSetting(scratch, setting); !problem.isEmpty())
                return {{}, lineError(record.line, problem), true};
            row.settings << setting;
        }
        result.plan.rows.push_back(std::move(row));
    }
    return result;
}

PlanReadResult ReadProvisioningPlan(QIODevice &device) {
    // In pieces: one read of the limit would allocate and clear 4 MB for a plan of a few lines.
    QByteArray bytes;
    // Asks for at most one byte past the limit in total, so an oversize input is found without
    // reading all of it: at exactly kMaxPlanSize bytes one more byte is requested.
    while (bytes.size() <= kMaxPlanSize) {
        const QByteArray piece =
            device.read(std::min<qint64>(64 * 1024, kMaxPlanSize + 1 - bytes.size()));
        // An empty read ends the loop at end of input and on a read error alike; the error is told
        // apart below.
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > kMaxPlanSize)
        return {{}, QStringLiteral("larger than %1 bytes: not a plan").arg(kMaxPlanSize)};
    // Only a file device reports its read error here; other devices give what was read.
    if (const auto *file = qobject_cast<QFileDevice *>(&device);
        file && file->error() != QFileDevice::NoError)
        return {{}, file->errorString()};
    return ParseProvisioningPlan(bytes);
}

PlanReadResult ReadProvisioningPlan(const QString &fileName) {
    const QFileInfo info(fileName);
    // A directory or device is refused before opening, since reading it would give no plan.
    if (!info.exists())
        return {{}, QStringLiteral("No such file")};
    if (!info.isFile())
        return {{}, QStringLiteral("is not a plain file")};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    return ReadProvisioningPlan(file);
}

// A linear scan returning the first match; the parser has already refused repeated serials, so
// there is no second.
std::optional<QStringList> PlanSettingsFor(const ProvisioningPlan &plan, std::uint32_t serial) {
    for (const ProvisioningPlan::Row &row : plan.rows)
        if (row.serial == serial)
            return row.settings;
    return std::nullopt;
}

// Replaces the token only after the first '=', leaving the field name as is: name=a{serial} with
// serial 7 gives name=a7. Without '=' the setting is returned unchanged.
QString SubstituteSerial(const QString &setting, std::uint32_t serial) {
    const qsizetype equals = setting.indexOf(QLatin1Char('='));
    if (equals < 0)
        return setting;
    QString value = setting.mid(equals + 1);
    value.replace(kSerialToken, QString::number(serial));
    return setting.left(equals + 1) + value;
}

} // namespace talvorn::cli
