// The plan CSV that write --plan takes, read from a device as from a file or standard
// input. An accepted plan has one serial column, one row per serial number, rows in file
// order, and settings that apply as they stand, each found again by its serial; written
// out again as CSV, every value quoted, it reads to the same rows.

#include "cli/ConfigFieldNames.h"
#include "cli/ProvisioningPlan.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QBuffer>

#include <set>

using namespace talvorn;
using fuzz::check;

namespace {

QByteArray quoted(const QString &text) {
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + doubled.toUtf8() + '"';
}

// The plan as CSV: the header, then each row with every value quoted.
QByteArray writtenPlan(const cli::ProvisioningPlan &plan) {
    QByteArrayList header;
    for (const QString &column : plan.columns)
        header << column.toUtf8();
    QByteArray text = header.join(',') + "\r\n";
    for (const cli::ProvisioningPlan::Row &row : plan.rows) {
        QByteArrayList cells;
        for (const QString &column : plan.columns) {
            if (column == QLatin1String("serial")) {
                cells << QByteArray::number(row.serial);
                continue;
            }
            QByteArray cell;
            for (const QString &setting : row.settings)
                if (setting.startsWith(column + QLatin1Char('=')))
                    cell = quoted(setting.mid(column.size() + 1));
            cells << cell;
        }
        text += cells.join(',') + "\r\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    const cli::PlanReadResult read = cli::ReadProvisioningPlan(device);
    if (!read.ok()) {
        check(read.plan.rows.empty());
        return 0;
    }
    const cli::ProvisioningPlan &plan = read.plan;
    check(plan.columns.count(QStringLiteral("serial")) == 1);
    check(qsizetype(QSet<QString>(plan.columns.begin(), plan.columns.end()).size()) ==
          plan.columns.size());

    std::set<std::uint32_t> serials;
    int lastLine = 0;
    for (const cli::ProvisioningPlan::Row &row : plan.rows) {
        check(serials.insert(row.serial).second);
        check(row.line > lastLine && row.line >= 2);
        lastLine = row.line;
        check(row.settings.size() < plan.columns.size());
        ConfigFields scratch;
        for (const QString &setting : row.settings) {
            check(!setting.contains(QLatin1String("{serial}")));
            check(cli::ApplyFieldSetting(scratch, setting).isEmpty());
        }
    }
    // A few rows are looked up: the search is linear, and a plan is read for one module.
    for (std::size_t r = 0; r < plan.rows.size(); r += 1 + plan.rows.size() / 8) {
        const std::optional<QStringList> found = cli::PlanSettingsFor(plan, plan.rows[r].serial);
        check(found && *found == plan.rows[r].settings);
    }

    const cli::PlanReadResult again = cli::ParseProvisioningPlan(writtenPlan(plan));
    check(again.ok());
    check(again.plan.columns == plan.columns && again.plan.rows.size() == plan.rows.size());
    for (std::size_t r = 0; r < plan.rows.size(); ++r)
        check(again.plan.rows[r].serial == plan.rows[r].serial &&
              again.plan.rows[r].settings == plan.rows[r].settings);
    return 0;
}
