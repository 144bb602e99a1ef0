#include "cli/ListWatch.h"

#include "cli/ConfigFieldNames.h"
#include "modules/ModuleWatch.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace talvorn::cli {
namespace {

// How often the wait looks at the stop request a signal handler leaves.
constexpr std::chrono::milliseconds kStopLook{50};

QByteArray compactJson(const QJsonValue &value) {
    // A one-element array is the way to have Qt escape a single value.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QString eventLine(const ModuleEntry &module, bool added, bool json) {
    if (!json)
        return QStringLiteral("%1 %2 %3\n")
            .arg(added ? QStringLiteral("+") : QStringLiteral("-"), SerialText(module),
                 QString::fromStdString(module.path));
    std::vector<JsonMember> members{
        {QStringLiteral("event"), added ? QStringLiteral("added") : QStringLiteral("removed")}};
    for (JsonMember &member : ModuleJsonMembers(module))
        members.push_back(std::move(member));
    // One object a line, so a script reads one event at a time.
    QByteArray line = "{";
    for (std::size_t i = 0; i < members.size(); ++i)
        line +=
            (i ? ", " : "") + compactJson(members[i].key) + ": " + compactJson(members[i].value);
    return QString::fromUtf8(line + "}\n");
}

bool wanted(const ModuleEntry &module, const Options &options) {
    if (!options.devicePath.isEmpty())
        return module.path == options.devicePath.toStdString();
    if (options.serial)
        return module.identified && module.serialNumber == *options.serial;
    return true;
}

} // namespace

std::vector<JsonMember> ModuleJsonMembers(const ModuleEntry &module) {
    std::vector<JsonMember> members{
        {QStringLiteral("device"), QString::fromStdString(module.path)},
        {QStringLiteral("revision"), RevisionText(module)},
        {QStringLiteral("state"), ModeText(module.mode)},
        {QStringLiteral("serial"),
         module.identified ? QJsonValue(qint64(module.serialNumber)) : QJsonValue()},
        {QStringLiteral("appware"),
         module.identified ? QJsonValue(module.appwareVersion) : QJsonValue()},
    };
    if (!module.problem.isEmpty())
        members.push_back({QStringLiteral("problem"), module.problem});
    return members;
}

int WatchModuleList(HidBus &bus, HidBus *simulated, const Options &options,
                    CliEnvironment &environment) {
    ModuleWatch watch(bus);
    watch.setIdentifyTimeout(options.timeout);
    watch.addEvents(environment.deviceEvents ? environment.deviceEvents() : SystemDeviceEvents());
    if (simulated)
        watch.addEvents(std::make_unique<ListingDeviceEvents>(*simulated, kSimulatedLookInterval));

    // A module that went is told as it was told when it came, so a script can match them.
    std::vector<ModuleEntry> told;
    QObject::connect(&watch, &ModuleWatch::moduleAdded, [&](const ModuleEntry &module) {
        if (!wanted(module, options))
            return;
        told.push_back(module);
        environment.out(eventLine(module, true, options.json));
    });
    QObject::connect(&watch, &ModuleWatch::moduleRemoved, [&](const ModuleEntry &module) {
        const auto it = std::find_if(told.begin(), told.end(),
                                     [&](const ModuleEntry &m) { return m.path == module.path; });
        if (it == told.end())
            return;
        environment.out(eventLine(*it, false, options.json));
        told.erase(it);
    });

    QEventLoop loop;
    QTimer stopLook;
    QObject::connect(&stopLook, &QTimer::timeout, &loop, [&] {
        if (environment.stopSignal && environment.stopSignal->load() != 0)
            loop.quit();
        // Nobody reads the events any more: the run ends with that failure.
        if (environment.outFailure && !environment.outFailure().isEmpty())
            loop.quit();
    });
    stopLook.start(kStopLook);
    watch.start();
    loop.exec();
    // Ctrl-C is how a watch ends: nothing was left half-done.
    return kExitDone;
}

} // namespace talvorn::cli
