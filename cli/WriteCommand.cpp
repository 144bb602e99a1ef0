/*
 * Writes a composed configuration record to the picked module and reports the outcome, as a
 * sentence or as one JSON object. The JSON starts with the write's header, followed by the
 * record's fields. With --verify, the configuration is read back over the same session and
 * compared field by field, and any difference makes the run end with kExitRefused.
 */
#include "cli/CommandRun.h"
#include "cli/ConfigFieldNames.h"
#include "cli/RecordSources.h"
#include "config/ConfigWrite.h"

#include <QJsonArray>
#include <QJsonObject>

namespace talvorn::cli {

// write: the record composed from the file, the plan's row and --set, checked, written,
// and with --verify read back and compared field by field.
int RunWrite(CommandRun &run) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    std::unique_ptr<ModuleSession> session;
    PreparedRecord prepared;
    // Any nonzero exit from opening the module or preparing the record ends the run before
    // anything is written.
    if (const int exit = OpenForWrite(run, session, prepared, ModuleConfigRead::WhenSourcesNeedIt))
        return exit;
    const QString &device = run.device();
    const ServerConfig &record = prepared.record;
    const ConversationResult written =
        RunConversation(run, *session, std::make_unique<ConfigWriteConversation>(record)).result;
    if (written.exit)
        return written.exit;
    std::vector<JsonMember> members = written.header;
    // What was stored, not how it was typed: 192.168.001.050 shows as 192.168.1.50.
    for (JsonMember &member : ConfigJsonMembers(ConfigToForm(record)))
        members.push_back(std::move(member));
    // With --json the plain sentence is left out; the JSON object carries the same outcome
    // instead.
    if (!options.json)
        run.say(written.text + QStringLiteral(" to %1 (serial number %2)")
                                   .arg(device, QString::number(written.serial)));
    if (!options.verify) {
        if (options.json)
            env.out(QString::fromUtf8(OrderedJson(members)));
        return kExitDone;
    }

    ServerConfig readBack = record;
    // A failed read ends the run with the read's own exit code, not kExitRefused, and no JSON is
    // printed.
    if (const int exit = ReadModuleConfig(run, *session, readBack).exit) {
        // The write went through; only its check is missing.
        run.error(device, QStringLiteral("the new configuration was written but not read back "
                                         "to verify it: run 'talvorn-cli read' to see what the "
                                         "module holds"));
        return exit;
    }
    const auto wanted = ConfigFieldTexts(ConfigToForm(record));
    const auto found = ConfigFieldTexts(ConfigToForm(readBack));
    QJsonArray differences;
    // Field name and text pairs are compared by position; for example, a port written as 8080 that
    // reads back as 80 adds one difference and one error line.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i].second == found[i].second)
            continue;
        differences.append(QJsonObject{{QStringLiteral("field"), wanted[i].first},
                                       {QStringLiteral("written"), wanted[i].second},
                                       {QStringLiteral("read"), found[i].second}});
        run.error(device, QStringLiteral("verify: %1 reads back as '%2', written '%3'")
                              .arg(wanted[i].first, found[i].second, wanted[i].second));
    }
    if (options.json) {
        members.push_back({QStringLiteral("verified"), differences.isEmpty()});
        if (!differences.isEmpty())
            members.push_back({QStringLiteral("differences"), differences});
        env.out(QString::fromUtf8(OrderedJson(members)));
    }
    // When JSON was asked for, it has already been printed with verified false, so a script gets
    // both the object and the nonzero exit.
    if (!differences.isEmpty())
        return kExitRefused;
    if (!options.json)
        run.say(QStringLiteral("Verified: every field reads back as written"));
    return kExitDone;
}

} // namespace talvorn::cli
