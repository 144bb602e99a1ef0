#include "base/AtomicFileWrite.h"
#include "cli/CommandRun.h"
#include "cli/ConfigFieldNames.h"
#include "cli/ModulePicking.h"
#include "cli/RecordSources.h"
#include "persist/SettingsFile.h"

#include <algorithm>

namespace talvorn::cli {

// read: the configuration, MAC address, appware version and serial number, as aligned text
// or JSON; -o also saves the configuration as the .dat file or JSON.
int RunRead(CommandRun &run) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    // A data file's bytes on a terminal are noise that can upset it; said before the module
    // is asked anything.
    if (options.outputFile == QLatin1String(kStandardStream) &&
        OutputFormat(options) == DataFormat::Dat && env.outIsTerminal) {
        run.error({}, QStringLiteral("read -o - would write a .dat file's bytes to the terminal; "
                                     "send standard output to a file or a pipe, or add "
                                     "--format json"));
        return kExitUsage;
    }
    int exit = kExitDone;
    const auto session = OpenPickedModule(run, exit);
    if (!session)
        return exit;
    ServerConfig record;
    SetConfigDefaults(record);
    std::optional<IdentityReply> identityReply;
    const ConversationResult read = ReadModuleConfig(run, *session, record, &identityReply);
    if (read.exit)
        return read.exit;

    const ConfigFields fields = ConfigToForm(record);
    const IdentityReply identity = identityReply.value_or(IdentityReply{});
    // The header, then the read's own result (the MAC address), then the fields.
    std::vector<JsonMember> members = read.header;
    members.insert(members.end(), read.members.begin(), read.members.end());
    for (JsonMember &member : ConfigJsonMembers(fields))
        members.push_back(std::move(member));

    if (!options.outputFile.isEmpty()) {
        QByteArray saved;
        if (OutputFormat(options) == DataFormat::Json) {
            saved = OrderedJson(members);
        } else {
            const SettingsFileBytes file = EncodeSettingsFile(record.bytes());
            saved = QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
        }
        if (options.outputFile == QLatin1String(kStandardStream)) {
            // Standard output is the file: nothing else goes there.
            env.outBytes(saved);
            return kExitDone;
        }
        const FileWriteResult written = WriteFileAtomically(options.outputFile, saved);
        if (!written.ok) {
            run.error(options.outputFile,
                      SettingsFileText::kCannotSave + QLatin1Char(' ') + written.reason);
            return kExitFile;
        }
    }

    if (options.json) {
        env.out(QString::fromUtf8(OrderedJson(members)));
        return kExitDone;
    }
    std::vector<std::pair<QString, QString>> lines{
        {QStringLiteral("device"), run.device()},
        {QStringLiteral("appware"), identity.appwareVersion},
        {QStringLiteral("serial"), QString::number(read.serial)},
    };
    for (const JsonMember &member : read.members)
        lines.emplace_back(member.key, member.value.toString());
    for (auto &line : ConfigFieldTexts(fields))
        lines.push_back(std::move(line));
    qsizetype width = 0;
    for (const auto &line : lines)
        width = std::max(width, line.first.size());
    QString text;
    for (const auto &[name, value] : lines)
        text += name.leftJustified(width + 2) + value + QLatin1Char('\n');
    env.out(text);
    return kExitDone;
}

} // namespace talvorn::cli
