#include "cli/CommandRun.h"
#include "cli/ConfigFieldNames.h"
#include "cli/RecordSources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace talvorn::cli {
namespace {

// A text as a JSON string: quoted, so an empty password or blanks around a name show, and
// escaped, so a module's text cannot break the line.
QString quotedText(const QString &text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// diff: what write with the same arguments would change, field by field; only the read
// goes to the module. Exit 7 when something would change.
int RunDiff(CommandRun &run) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    std::unique_ptr<ModuleSession> session;
    PreparedRecord prepared;
    if (const int exit = OpenForWrite(run, session, prepared, ModuleConfigRead::Always))
        return exit;
    // Both sides as the record holds them: what the write would store, not how it was typed
    // (192.168.001.050 stores what 192.168.1.50 does).
    const auto now = ConfigFieldTexts(ConfigToForm(prepared.module));
    const auto then = ConfigFieldTexts(ConfigToForm(prepared.record));
    QJsonArray changes;
    QString text;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].second == then[i].second)
            continue;
        changes.append(QJsonObject{{QStringLiteral("field"), now[i].first},
                                   {QStringLiteral("module"), now[i].second},
                                   {QStringLiteral("new"), then[i].second}});
        const bool quoted = IsTextField(now[i].first);
        text += QStringLiteral("%1: %2 -> %3\n")
                    .arg(now[i].first, quoted ? quotedText(now[i].second) : now[i].second,
                         quoted ? quotedText(then[i].second) : then[i].second);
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
