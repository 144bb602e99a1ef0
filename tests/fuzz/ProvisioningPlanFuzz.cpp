// The plan CSV that write --plan takes, read from a device as from a file or standard
// input. An accepted plan has one serial column, one row per serial number, rows in file
// order, and settings that apply as they stand, each found again by its serial.

#include "cli/ConfigFieldNames.h"
#include "cli/ProvisioningPlan.h"
#include "tests/fuzz/FuzzCheck.h"

#include <QBuffer>

#include <set>

using namespace talvorn;
using fuzz::check;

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
    return 0;
}
