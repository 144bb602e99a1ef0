#include "cli/ModulePicking.h"

#include "cli/CommandRun.h"

#include <QEventLoop>
#include <QTimer>

namespace talvorn::cli {

ModulePicker::ModulePicker(CommandRun &run) : run_(run) {}

const Options &ModulePicker::options() const {
    return run_.options();
}

std::vector<ModuleEntry> ModulePicker::survey(bool identifyAll) {
    std::vector<ModuleEntry> modules = ListModules(run_.bus());
    std::map<std::string, ModuleEntry> still;
    for (ModuleEntry &module : modules) {
        const bool wanted = identifyAll || options().serial;
        const auto known = identified_.find(module.path);
        // A module is asked once while it stays listed, whatever it answered.
        // A busy one is asked again: it is free once the other program is done.
        const bool asked = known != identified_.end() && known->second.mode == module.mode &&
                           known->second.asked() && !known->second.inUse;
        if (asked)
            module = known->second;
        else if (wanted)
            IdentifyModule(run_.bus(), module, options().timeout);
        still[module.path] = module;
    }
    // A module unplugged and another plugged in at the same path is asked again.
    identified_ = std::move(still);
    return modules;
}

bool ModulePicker::keepWaiting(const QDeadlineTimer &deadline, bool &announced) {
    if (!options().wait || deadline.hasExpired() || run_.stopRequested())
        return false;
    if (!announced) {
        run_.note(QStringLiteral("waiting for %1...").arg(wantedText()));
        announced = true;
    }
    QEventLoop loop;
    QTimer::singleShot(run_.environment().pollInterval, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

int ModulePicker::stoppedWaiting() {
    // Only a module asked who it is (--serial, list) has had a report: the start report,
    // which changes nothing.
    bool asked = false;
    for (const auto &[path, module] : identified_)
        asked = asked || module.identified || !module.problem.isEmpty();
    run_.error(
        {}, QStringLiteral("stopped while %1 %2; %3")
                .arg(options().wait ? QStringLiteral("waiting for") : QStringLiteral("looking for"),
                     wantedText(),
                     asked ? QStringLiteral("only start reports were sent, nothing was changed")
                           : QStringLiteral("nothing was sent")));
    return run_.stopStatus(0);
}

QString ModulePicker::wantedText() const {
    if (!options().devicePath.isEmpty())
        return QStringLiteral("a module at %1").arg(options().devicePath);
    if (options().serial)
        return QStringLiteral("the module with serial number %1")
            .arg(QString::number(*options().serial));
    return QStringLiteral("a module");
}

QDeadlineTimer WaitDeadline(const Options &options) {
    if (!options.wait)
        return QDeadlineTimer(0);
    if (!options.waitSeconds)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(static_cast<qint64>(*options.waitSeconds * 1000));
}

// One module as `list` shows it; the path and revision padded to their columns' widths.
QString ModuleLine(const ModuleEntry &module, int pathWidth, int revisionWidth) {
    const QString serial =
        module.identified ? QString::number(module.serialNumber) : QStringLiteral("-");
    QString about = module.identified ? module.appwareVersion : QStringLiteral("-");
    // A word in the column; list --json gives the whole sentence.
    if (!module.problem.isEmpty())
        about = QStringLiteral("(") + ModuleStateWord(module) + QLatin1Char(')');
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(QString::fromStdString(module.path).leftJustified(pathWidth),
             RevisionText(module).leftJustified(revisionWidth),
             ModeText(module.mode).leftJustified(12), serial.leftJustified(10), about);
}

ModulePicker::Pick ModulePicker::pickModule() {
    const QDeadlineTimer deadline = WaitDeadline(options());
    bool announced = false;
    do {
        const std::vector<ModuleEntry> modules = survey(false);
        if (!options().devicePath.isEmpty()) {
            for (const ModuleEntry &module : modules)
                if (module.path == options().devicePath.toStdString())
                    return {module.path};
        } else if (options().serial) {
            for (const ModuleEntry &module : modules)
                if (module.identified && module.webServer &&
                    module.serialNumber == *options().serial)
                    return {module.path};
        } else if (modules.size() == 1) {
            return {modules.front().path};
        } else if (modules.size() > 1) {
            // Never a guess: the wrong module would get another's configuration.
            run_.error({}, QStringLiteral("%1 modules are attached; pick one with --device PATH or "
                                          "--serial NUMBER:")
                               .arg(modules.size()));
            listOnError(survey(true));
            return {{}, kExitNoModule};
        }
    } while (keepWaiting(deadline, announced));
    if (run_.stopRequested())
        return {{}, stoppedWaiting()};
    if (options().serial) {
        // A module another program holds could not say its serial number: it may be this one.
        for (const auto &[path, module] : identified_) {
            if (!module.inUse)
                continue;
            run_.error(QString::fromStdString(path),
                       QStringLiteral("TALVORN is in use by another program, so it could not "
                                      "be asked whether it has serial number %1")
                           .arg(QString::number(*options().serial)));
            return {{}, kExitInUse};
        }
    }

    QString message = QStringLiteral("Cannot find TALVORN");
    if (!options().devicePath.isEmpty())
        message = QStringLiteral("Cannot find TALVORN at %1").arg(options().devicePath);
    else if (options().serial)
        message = QStringLiteral("Cannot find TALVORN with serial number %1")
                      .arg(QString::number(*options().serial));
    if (options().wait && options().waitSeconds)
        message += QStringLiteral(" within %1 s").arg(*options().waitSeconds);
    run_.error({}, message);
    noModuleHint();
    return {{}, kExitNoModule};
}

void ModulePicker::listOnError(const std::vector<ModuleEntry> &modules) {
    for (const ModuleEntry &module : modules)
        run_.environment().err(QStringLiteral("  ") + ModuleLine(module) + QLatin1Char('\n'));
    // The table has a word for each problem; here is what to do about it.
    for (const ModuleEntry &module : modules)
        if (!module.problem.isEmpty())
            run_.error(QString::fromStdString(module.path), module.problem);
}

void ModulePicker::noModuleHint() {
    // A pick that matched nothing: the modules that are there, so the right one can be named.
    if (const std::vector<ModuleEntry> present = survey(true); !present.empty()) {
        run_.error({}, QStringLiteral("the modules attached:"));
        listOnError(present);
        return;
    }
    QString hint = QStringLiteral("check that the module is plugged in and its USB cable");
    if (!options().wait)
        hint += QStringLiteral("; --wait waits for a module to appear");
    if (!options().simulate)
        hint += QStringLiteral("; --simulate tries without hardware");
    run_.error({}, hint);
}

std::unique_ptr<ModuleSession> OpenPickedModule(CommandRun &run, int &exit) {
    ModulePicker picker(run);
    const ModulePicker::Pick pick = picker.pickModule();
    exit = pick.exit;
    if (exit != kExitDone)
        return nullptr;
    return run.sessionWith(pick.path);
}

} // namespace talvorn::cli
