#include "cli/RecordSources.h"

#include "base/JsonDuplicateKeys.h"
#include "cli/CommandRun.h"
#include "cli/ConfigFieldNames.h"
#include "cli/ImageCommands.h"
#include "cli/ModulePicking.h"
#include "cli/ProvisioningPlan.h"
#include "config/ConfigMapping.h"
#include "persist/SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <utility>

namespace talvorn::cli {

// What write and diff put on the module, read and checked before it is touched.
struct RecordSource {
    enum class Kind { None, Dat, Json };
    Kind kind = Kind::None;
    QString subject;     // the file as messages name it
    ServerConfig record; // Dat: the file's
    QJsonObject json;    // Json: its fields, over the module's own
    std::optional<ProvisioningPlan> plan;
};

namespace {

constexpr qint64 kMaxJsonFileSize = kMaxJsonConfigSize;

// The plan as a message names it: its file, or standard input.
QString planSubject(const Options &options) {
    return options.planFile == QLatin1String(kStandardStream) ? QStringLiteral("standard input")
                                                              : options.planFile;
}

// Which source gave each field its value, so a failed check blames the one that did: the
// record's own (a .dat file, the module), the JSON file, the plan's row or --set.
class FieldOrigins {
  public:
    explicit FieldOrigins(QString base) : base_(std::move(base)) {}

    // FIELD=VALUE, or a JSON key, applied by `subject`; later sources come later.
    void note(const QString &setting, const QString &subject) {
        if (const std::optional<FormField> field =
                FormFieldNamed(setting.section('=', 0, 0).trimmed()))
            set_[*field] = {++applied_, subject};
    }

    // The source that last set one of the problem's fields; the record's own when none did.
    QString blame(const FormProblem &problem) const {
        std::pair<int, QString> latest{0, base_};
        for (const FormField field : problem.fields)
            if (const auto it = set_.find(field);
                it != set_.end() && it->second.first > latest.first)
                latest = it->second;
        return latest.second;
    }

  private:
    QString base_;
    int applied_ = 0;
    std::map<FormField, std::pair<int, QString>> set_;
};

int readInput(CommandRun &run, const QString &name, qint64 limit, QByteArray &bytes) {
    if (name == QLatin1String(kStandardStream)) {
        bytes = run.environment().readIn ? run.environment().readIn(limit) : QByteArray();
        return kExitDone;
    }
    if (const QString problem = FileReadProblem(name); !problem.isEmpty()) {
        run.error(name, SettingsFileText::kErrorOpening + QLatin1Char(' ') + problem);
        return kExitFile;
    }
    QFile file(name);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.read(limit);
        if (file.error() == QFileDevice::NoError)
            return kExitDone;
    }
    run.error(name, SettingsFileText::kErrorOpening + QLatin1Char(' ') + file.errorString());
    return kExitFile;
}

// JSON by its first character other than blanks (a byte-order mark passed over); the data
// file begins with its format version, a small number, never '{' or '['.
bool looksLikeJson(const QByteArray &bytes) {
    QByteArrayView text(bytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '{' || c == '[';
    }
    return false;
}

// A text in UTF-16 behind its byte-order mark (Windows PowerShell 5.1's ">" writes one) as
// UTF-8; anything else as it is. A data file begins with its format version, never FF FE.
QByteArray utf16AsUtf8(const QByteArray &bytes) {
    const bool little = bytes.startsWith("\xFF\xFE");
    if (!little && !bytes.startsWith("\xFE\xFF"))
        return bytes;
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<std::uint8_t>(bytes[i]);
        const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        text += QChar(char16_t(little ? first | second << 8 : first << 8 | second));
    }
    return text.toUtf8();
}

int loadRecordSource(CommandRun &run, RecordSource &source) {
    const QString &file = run.options().inputFile;
    const QString subject =
        file == QLatin1String(kStandardStream) ? QStringLiteral("standard input") : file;
    source.subject = subject;
    if (!file.isEmpty()) {
        QByteArray bytes;
        if (const int exit = readInput(run, file, kMaxJsonFileSize + 1, bytes))
            return exit;
        bytes = utf16AsUtf8(bytes);
        if (looksLikeJson(bytes)) {
            source.kind = RecordSource::Kind::Json;
            if (bytes.startsWith("\xEF\xBB\xBF")) // a byte-order mark the parser refuses
                bytes.remove(0, 3);
            if (bytes.size() > kMaxJsonFileSize) {
                run.error(subject, QStringLiteral("too large for a configuration (over %1 bytes)")
                                       .arg(kMaxJsonFileSize));
                return kExitFile;
            }
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                run.error(subject, QStringLiteral("not valid JSON: %1 at byte %2")
                                       .arg(parseError.errorString())
                                       .arg(parseError.offset));
                return kExitFile;
            }
            if (!document.isObject()) {
                run.error(subject, QStringLiteral("not a JSON object as 'read --json' prints it"));
                return kExitFile;
            }
            if (const std::optional<QString> key = FirstDuplicateKey(bytes)) {
                run.error(subject, QStringLiteral("the key \"%1\" appears twice; which value to "
                                                  "write is not clear")
                                       .arg(*key));
                return kExitFile;
            }
            source.json = document.object();
            // Every key is understood now, before the module is touched. A file that reads
            // as JSON but names a bad field or value is a usage error, as the same on --set.
            ConfigFields scratch;
            if (const QString problem = ApplyConfigJson(scratch, source.json); !problem.isEmpty()) {
                run.error(subject, problem);
                return kExitUsage;
            }
        } else {
            source.kind = RecordSource::Kind::Dat;
            SetConfigDefaults(source.record);
            SettingsFileShape shape;
            const SettingsFileLoad load = LoadSettingsBytes(bytes, source.record.bytes(), &shape);
            // Only the start of a file is read; its size is the file's own.
            if (file != QLatin1String(kStandardStream))
                shape.fileSize = std::max(shape.fileSize, QFileInfo(file).size());
            switch (load) {
            case SettingsFileLoad::Loaded:
                break;
            case SettingsFileLoad::WrongTag:
            case SettingsFileLoad::CannotRead:
                run.error(subject, SettingsFileText::kIncompatible);
                return kExitFile;
            case SettingsFileLoad::LaterFormat:
                run.error(subject, SettingsFileText::kLaterFormat);
                return kExitFile;
            }
            // A file short of its 168 bytes (whose missing bytes would go out as the
            // defaults), bytes past the record or a version no data file has: not what the
            // window saves, so not written on the loader's lenient word.
            if (!shape.exact()) {
                run.error(subject, SettingsFileShapeText(shape) + QStringLiteral("; refused"));
                return kExitFile;
            }
        }
    }
    if (!run.options().planFile.isEmpty()) {
        PlanReadResult read;
        if (run.options().planFile == QLatin1String(kStandardStream)) {
            const QByteArray bytes = run.environment().readIn
                                         ? run.environment().readIn(kMaxPlanSize + 1)
                                         : QByteArray();
            read = bytes.size() > kMaxPlanSize
                       ? PlanReadResult{{},
                                        QStringLiteral("larger than %1 bytes: not a plan")
                                            .arg(kMaxPlanSize)}
                       : ParseProvisioningPlan(bytes);
        } else {
            read = ReadProvisioningPlan(run.options().planFile);
        }
        if (!read.ok()) {
            run.error(planSubject(run.options()), read.error);
            return read.fieldProblem ? kExitUsage : kExitFile;
        }
        source.plan = std::move(read.plan);
    }
    return kExitDone;
}

bool needsIdentity(const Options &options, const RecordSource &source) {
    if (source.plan)
        return true;
    for (const QString &setting : options.settings)
        if (setting.contains(QLatin1String("{serial}")))
            return true;
    return false;
}

// A plan row as a message names it: "lab.csv line 4 (serial 74565)".
QString rowSubject(const Options &options, const ProvisioningPlan::Row &row) {
    return QStringLiteral("%1 line %2 (serial %3)")
        .arg(planSubject(options))
        .arg(row.line)
        .arg(row.serial);
}

// The record's fields from `base`, the JSON file, the plan's row for `serial` and --set, in
// that order, checked; a failed check is said against the source that gave the field its
// value (`baseSubject` for the base's own).
int composeFields(CommandRun &run, const RecordSource &source, const ServerConfig &base,
                  const QString &baseSubject, std::optional<std::uint32_t> serial,
                  ConfigFields &fields) {
    const Options &options = run.options();
    fields = ConfigToForm(base);
    FieldOrigins origins(baseSubject);
    if (source.kind == RecordSource::Kind::Json) {
        ApplyConfigJson(fields, source.json); // its keys were checked when it was read
        for (const QString &key : source.json.keys())
            origins.note(key, source.subject);
    }
    if (source.plan && serial) {
        const auto row =
            std::ranges::find(source.plan->rows, *serial, &ProvisioningPlan::Row::serial);
        if (row == source.plan->rows.end()) {
            run.error(run.device(),
                      QStringLiteral("the plan %1 has no row for serial number %2; nothing was "
                                     "written")
                          .arg(options.planFile == QLatin1String(kStandardStream)
                                   ? QStringLiteral("on standard input")
                                   : options.planFile,
                               QString::number(*serial)));
            return kExitRefused;
        }
        const QString where = rowSubject(options, *row);
        for (const QString &setting : row->settings) {
            if (const QString problem = ApplyFieldSetting(fields, setting); !problem.isEmpty()) {
                run.error(where, problem);
                return kExitUsage;
            }
            origins.note(setting, where);
        }
    }
    for (const QString &setting : options.settings) {
        // Before the module is known its serial number stands as 0, the shortest.
        const QString applied = SubstituteSerial(setting, serial.value_or(0));
        if (const QString problem = ApplyFieldSetting(fields, applied); !problem.isEmpty()) {
            run.error({}, problem);
            return kExitUsage;
        }
        // A value made for one module says which.
        origins.note(setting, serial && applied != setting
                                  ? QStringLiteral("--set (serial %1)").arg(*serial)
                                  : QStringLiteral("--set"));
    }
    const std::vector<FormProblem> problems = FieldProblemsForWrite(fields);
    if (problems.empty())
        return kExitDone;
    // The window's lines, then its box; nothing has been written.
    for (const FormProblem &problem : problems)
        run.error(origins.blame(problem), problem.line);
    run.error({}, QStringLiteral("There are errors"));
    return kExitUsage;
}

// The record's base before the module is read: the .dat file's, or the defaults.
ServerConfig baseBeforeModule(const RecordSource &source) {
    if (source.kind == RecordSource::Kind::Dat)
        return source.record;
    ServerConfig defaults;
    SetConfigDefaults(defaults);
    return defaults;
}

int checkBeforeModule(CommandRun &run, const RecordSource &source) {
    const bool dat = source.kind == RecordSource::Kind::Dat;
    const ServerConfig base = baseBeforeModule(source);
    const QString baseSubject = dat ? source.subject : QString();
    ConfigFields fields;
    if (const int exit = composeFields(run, source, base, baseSubject, std::nullopt, fields))
        return exit;
    if (!source.plan)
        return kExitDone;
    // Each row on the same base: what a row cannot change (the module's own values) is
    // checked again once the module is read.
    for (const ProvisioningPlan::Row &row : source.plan->rows)
        if (const int exit = composeFields(run, source, base, baseSubject, row.serial, fields))
            return exit;
    return kExitDone;
}

int prepareRecord(CommandRun &run, ModuleSession &session, const RecordSource &source,
                  ModuleConfigRead moduleRead, PreparedRecord &prepared) {
    std::optional<IdentityReply> identity;
    // The module's own values are the base of a JSON file's and --set's fields, and what
    // diff compares with.
    const bool readModule =
        moduleRead == ModuleConfigRead::Always || source.kind != RecordSource::Kind::Dat;
    if (readModule) {
        SetConfigDefaults(prepared.module);
        const ConversationResult read = ReadModuleConfig(run, session, prepared.module, &identity);
        if (read.exit)
            return read.exit;
    } else if (needsIdentity(run.options(), source)) {
        auto [asked, identify] =
            RunConversation(run, session, std::make_unique<IdentityConversation>());
        if (asked.exit)
            return asked.exit;
        identity = identify->identity();
    }
    if (identity)
        prepared.serial = identity->serialNumber;
    const bool dat = source.kind == RecordSource::Kind::Dat;
    const ServerConfig &base = dat ? source.record : prepared.module;
    if (const int exit = composeFields(run, source, base, dat ? source.subject : run.device(),
                                       prepared.serial, prepared.fields))
        return exit;
    prepared.record = base;
    // Cannot throw: every address text has passed the same parse.
    FormToConfig(prepared.fields, prepared.record);
    return kExitDone;
}

} // namespace

ConversationResult ReadModuleConfig(CommandRun &run, ModuleSession &session, ServerConfig &record,
                                    std::optional<IdentityReply> *identity) {
    ConversationCall call;
    call.appwareInHeader = true;
    auto [result, read] =
        RunConversation(run, session, std::make_unique<ConfigReadConversation>(record), call);
    if (result.exit)
        return result;
    record = read->record();
    if (identity)
        *identity = read->identity();
    return result;
}

int OpenForWrite(CommandRun &run, std::unique_ptr<ModuleSession> &session, PreparedRecord &prepared,
                 ModuleConfigRead moduleRead) {
    // Everything that can be checked is checked before the module is touched: the files,
    // and the fields on the file's record or the defaults (a bad value is bad whatever the
    // module holds). They are checked again once the module's values are in.
    RecordSource source;
    if (const int exit = loadRecordSource(run, source))
        return exit;
    if (const int exit = checkBeforeModule(run, source))
        return exit;
    int exit = kExitDone;
    session = OpenPickedModule(run, exit);
    if (!session)
        return exit;
    return prepareRecord(run, *session, source, moduleRead, prepared);
}

RecordSources::RecordSources() = default;
RecordSources::~RecordSources() = default;

int RecordSources::load(CommandRun &run) {
    source_ = std::make_unique<RecordSource>();
    if (const int exit = loadRecordSource(run, *source_))
        return exit;
    return checkBeforeModule(run, *source_);
}

int RecordSources::checkFor(CommandRun &run, std::uint32_t serial) const {
    const bool dat = source_->kind == RecordSource::Kind::Dat;
    ConfigFields fields;
    return composeFields(run, *source_, baseBeforeModule(*source_),
                         dat ? source_->subject : QString(), serial, fields);
}

int RecordSources::prepare(CommandRun &run, ModuleSession &session,
                           PreparedRecord &prepared) const {
    return prepareRecord(run, session, *source_, ModuleConfigRead::WhenSourcesNeedIt, prepared);
}

} // namespace talvorn::cli
