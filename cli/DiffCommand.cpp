#include "cli/CommandRun.h"
#include "cli/ConfigFieldNames.h"
#include "cli/RecordSources.h"

#include <QJsonArray>
#include <QJsonObject>

namespace talvorn::cli {

// diff: what write with the same arguments would change, field by field; only the read
// goes to the module. Exit 7 when something would change.
int RunDiff(CommandRun &run) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    std::unique_ptr<ModuleSession> session;
    PreparedRecord prepared;
    if (const int exit = OpenForWrite(run, session, prepared, ModuleConfigRead::Always))
        return exit;
    const auto now = ConfigFieldTexts(ConfigToForm(prepared.module));
    const auto then = ConfigFieldTexts(prepared.fields);
    QJsonArray changes;
    QString text;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].second == then[i].second)
            continue;
        changes.append(QJsonObject{{QStringLiteral("field"), now[i].first},
                                   {QStringLiteral("module"), now[i].second},
                                   {QStringLiteral("new"), then[i].second}});
        text += QStringLiteral("%1: %2 -> %3\n").arg(now[i].first, now[i].second, then[i].second);
    }
    if (options.json) {
        env.out(QString::fromUtf8(OrderedJson({
            {QStringLiteral("device"), run.device()},
            {QStringLiteral("serial"),
             prepared.serial ? QJsonValue(qint64(*prepared.serial)) : QJsonValue()},
            {QStringLiteral("differs"), !changes.isEmpty()},
            {QStringLiteral("changes"), changes},
        })));
    } else {
        env.out(text);
    }
    return changes.isEmpty() ? kExitDone : kExitDiffers;
}

} // namespace talvorn::cli
