#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace talvorn::cli {

// write --plan FILE.csv: one row of settings per module, found by its serial number.
//
// The file is CSV as RFC 4180 describes it, in UTF-8 (a byte-order mark is skipped):
// - a comma separates cells; a record ends at LF, CR LF or a CR alone;
// - a cell may be quoted with '"'; inside quotes a comma or a line break is text and '""'
//   is one '"'; blanks around an unquoted cell are dropped, inside quotes they are kept;
// - the first record names the columns: "serial" once, and any of the field names that
//   --set takes, each at most once;
// - every other record has as many cells as the header; an empty cell leaves its field
//   alone; a cell may hold {serial}, which becomes the row's serial number;
// - blank lines, and lines whose first character other than blanks is '#', are skipped
//   (a '#' later in a record, or inside quotes, is text);
// - a serial number appears in one row at most.
// The whole plan is checked when it is read, rows for other modules included, so a
// mistake is found before any module is touched.
struct ProvisioningPlan {
    struct Row {
        std::uint32_t serial = 0;
        QStringList settings; // FIELD=VALUE in column order, {serial} already replaced
        int line = 0;         // where the row starts in the file, from 1
    };
    QStringList columns;
    std::vector<Row> rows;
};

struct PlanReadResult {
    ProvisioningPlan plan;
    QString error; // empty on success; else "line N: ..." or the file's problem
    // The error is about a field, not the file's form: an unknown column or a cell's value
    // (a bad value is a usage error whichever source gives it).
    bool fieldProblem = false;

    bool ok() const { return error.isEmpty(); }
};

// A plan is a few lines a module; anything this large is not one.
inline constexpr qint64 kMaxPlanSize = 4 * 1024 * 1024;

PlanReadResult ParseProvisioningPlan(const QByteArray &text);
// From an open device (a file or standard input), reading at most kMaxPlanSize + 1 bytes.
PlanReadResult ReadProvisioningPlan(QIODevice &device);
// From a file name: a plain file only, so a pipe or a folder is refused, not waited on.
PlanReadResult ReadProvisioningPlan(const QString &fileName);

// The settings of the module with this serial number, to apply in order (after the file's
// record, before any --set); none when the plan has no row for it.
std::optional<QStringList> PlanSettingsFor(const ProvisioningPlan &plan, std::uint32_t serial);

// A --set FIELD=VALUE (or a plan cell) with each {serial} in its value replaced by the
// module's serial number in decimal.
QString SubstituteSerial(const QString &setting, std::uint32_t serial);

} // namespace talvorn::cli
