/*
 * Runs list: with --watch it hands over to WatchModuleList. Otherwise it surveys the attached
 * modules, keeps those --device and --serial allow, and repeats the survey while none is kept and
 * picker.keepWaiting allows. The kept modules are printed as a JSON array or as aligned columns.
 * Keeping none ends with a "Cannot find TALVORN" error, a hint and kExitNoModule, unless a stop
 * request ended the wait.
 */
#include "cli/CommandRun.h"
#include "cli/ConfigFieldNames.h"
#include "cli/ListWatch.h"
#include "cli/ModulePicking.h"

#include <QJsonValue>

#include <algorithm>

namespace talvorn::cli {

// list: every module attached, or those --device and --serial pick, as text columns or JSON.
int RunList(CommandRun &run) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    if (options.watch)
        return WatchModuleList(run.bus(), run.simulatedBus(), options, env);
    ModulePicker picker(run);
    const QDeadlineTimer deadline = WaitDeadline(options);
    bool announced = false;
    std::vector<ModuleEntry> shown;
    do {
        shown.clear();
        for (const ModuleEntry &module : picker.survey(true)) {
            // The path must match exactly. The serial filter keeps only identified modules, since
            // an unidentified one has no serial number to compare.
            if (!options.devicePath.isEmpty() && module.path != options.devicePath.toStdString())
                continue;
            if (options.serial && !(module.identified && module.serialNumber == *options.serial))
                continue;
            shown.push_back(module);
        }
    } while (shown.empty() && picker.keepWaiting(deadline, announced));
    // A stop request during the wait ends the run with the picker's result for a stopped wait, not
    // with the no-module error.
    if (shown.empty() && run.stopRequested())
        return picker.stoppedWaiting();

    if (options.json) {
        QByteArray text = "[";
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ModuleEntry &module = shown[i];
            const std::vector<JsonMember> members = ModuleJsonMembers(module);
            QByteArray object = OrderedJson(members);
            // Dropping the object's last line end and giving every inner line two more spaces
            // nests the object one level inside the array.
            object.chop(1); // the object's own line end
            object.replace("\n", "\n  ");
            text += (i ? ",\n  " : "\n  ") + object;
        }
        // With no module, JSON output still prints "[]" before the error below.
        text += shown.empty() ? "]\n" : "\n]\n";
        env.out(QString::fromUtf8(text));
    } else if (!shown.empty()) {
        // Columns for awk: DEVICE REVISION STATE SERIAL, then the appware version.
        int width = 6;
        // The device column is as wide as the longest path, and at least 6, the width of "DEVICE".
        for (const ModuleEntry &module : shown)
            width = std::max(width, int(module.path.size()));
        env.out(QStringLiteral("%1  REVISION  STATE         SERIAL      APPWARE\n")
                    .arg(QStringLiteral("DEVICE").leftJustified(width)));
        for (const ModuleEntry &module : shown)
            env.out(ModuleLine(module, width, 8 /* "REVISION" */) + QLatin1Char('\n'));
    }
    if (shown.empty()) {
        // When both --device and --serial are given, the message names the serial number, because
        // that case is checked first.
        run.error({}, options.devicePath.isEmpty() && !options.serial
                          ? QStringLiteral("Cannot find TALVORN")
                          : QStringLiteral("Cannot find TALVORN: no module is %1")
                                .arg(options.serial ? QStringLiteral("of that serial number")
                                                    : QStringLiteral("at that path")));
        picker.noModuleHint();
        return kExitNoModule;
    }
    return kExitDone;
}

} // namespace talvorn::cli
