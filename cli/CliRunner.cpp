#include "cli/CliRunner.h"

#include "cli/CliOptions.h"
#include "cli/ConfigFieldNames.h"
#include "cli/ImageCommands.h"
#include "cli/JsonDuplicateKeys.h"
#include "cli/ModuleList.h"
#include "cli/ProvisioningPlan.h"
#include "cli/ProgressBar.h"
#include "cli/TerminalFrontend.h"
#include "clock/ClockConversation.h"
#include "config/ConfigMapping.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "config/PasswordTraceRedaction.h"
#include "persist/SettingsFile.h"
#include "sim/SimulatedStack.h"
#include "webimage/DownloadStates.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

#ifndef TALVORN_VERSION
#define TALVORN_VERSION "unknown"
#endif

namespace talvorn::cli {
namespace {

constexpr qint64 kMaxJsonFileSize = kMaxJsonConfigSize;

class CliRun {
  public:
    CliRun(CliEnvironment &environment, const Options &options)
        : env_(environment), options_(options), frontend_(environment.err) {
        frontend_.setVerbose(options.verbose);
    }

    int run();

  private:
    // Output.
    void say(const QString &text) {
        if (!options_.quiet)
            env_.out(text + QLatin1Char('\n'));
    }
    void error(const QString &subject, const QString &message) {
        env_.err(QStringLiteral("talvorn-cli: ") +
                 (subject.isEmpty() ? QString() : subject + QStringLiteral(": ")) +
                 OneLine(message) + QLatin1Char('\n'));
    }
    void note(const QString &message) {
        if (!options_.quiet)
            env_.err(QStringLiteral("talvorn-cli: ") + message + QLatin1Char('\n'));
    }

    int setUpBus();
    int runOnBus();
    bool stopRequested() const { return env_.stopSignal && env_.stopSignal->load() != 0; }
    // What a conversation of this command stopped half-way leaves on the module.
    QString whatAStopLeaves() const;
    std::unique_ptr<ModuleSession> sessionWith(const std::string &path);
    // The exit status of a conversation's outcome, with its failure said on stderr.
    int outcome(const ConversationOutcome &outcome, const QString &device);
    // A conversation the simulated module's state file could not keep (not loaded or not
    // saved) is no success: the file and the reason, exit 4.
    int simulatedStateKept();
    // Reads the module's configuration over `record` (the bytes a read does not bring
    // keep their values).
    int readConfig(ModuleSession &session, ServerConfig &record, const QString &device,
                   std::optional<IdentityReply> *identity = nullptr,
                   ConfigReadConversation::MacAddress *mac = nullptr);

    // Picking the module.
    struct Pick {
        std::string path;
        int exit = kExitDone;
    };
    Pick pickModule();
    // After "Cannot find TALVORN": what to do next.
    void noModuleHint();
    std::vector<ModuleEntry> survey(bool identifyAll);
    bool keepWaiting(const QDeadlineTimer &deadline, bool &announced);
    // Ctrl-C or SIGTERM while no module was there yet: said as such, with the signal's status.
    int stoppedWaiting();
    QString wantedText() const;

    int list();
    int read();
    int write();
    int time();
    int download();

    int diff();

    // What write and diff put on the module, read and checked before it is touched.
    struct RecordSource {
        enum class Kind { None, Dat, Json };
        Kind kind = Kind::None;
        ServerConfig record; // Dat: the file's
        QJsonObject json;    // Json: its fields, over the module's own
        std::optional<ProvisioningPlan> plan;
    };
    // The record a write would send, once the module is known.
    struct Prepared {
        ServerConfig module; // the module's own, when it was read
        std::optional<std::uint32_t> serial;
        ConfigFields fields;
        ServerConfig record;
    };
    int readInput(const QString &name, qint64 limit, QByteArray &bytes);
    // The plan as a message names it: its file, or standard input.
    QString planSubject() const {
        return options_.planFile == QLatin1String(kStandardStream) ? QStringLiteral("standard input")
                                                                  : options_.planFile;
    }
    int loadRecordSource(RecordSource &source);
    bool needsIdentity(const RecordSource &source) const;
    // The fields of `base` with the JSON file's, the plan row's (when the serial number is
    // known) and --set's applied, then checked as the window checks them.
    // `where` (a plan row being checked ahead) goes in front of every problem.
    int composeFields(const RecordSource &source, const ServerConfig &base,
                      std::optional<std::uint32_t> serial, ConfigFields &fields,
                      const QString &where = {});
    // The checks that need no module: on the file's record, or on the defaults; and every
    // row of a plan the same way, so a bad row stops a batch before its first module.
    int checkBeforeModule(const RecordSource &source);
    int prepareRecord(ModuleSession &session, const RecordSource &source, Prepared &prepared);
    // write's and diff's opening: the sources read and checked, the module picked, and the
    // record the write would send composed on the module's values.
    int openForWrite(std::unique_ptr<ModuleSession> &session, QString &device,
                     Prepared &prepared);

    CliEnvironment &env_;
    const Options &options_;
    TerminalFrontend frontend_;

    std::unique_ptr<BusStack> stack_;
    HidBus *bus_ = nullptr;
    std::map<std::string, ModuleEntry> identified_; // by path, while it stays listed
    ModuleSession *current_ = nullptr;              // the picked module's, while it lasts
    QString currentDevice_;
};

int CliRun::setUpBus() {
    BusStackOptions busOptions;
    busOptions.system = env_.bus;
    busOptions.simulated = MakeSimulatedSide(
        {options_.simulate, options_.simulateStateFile, options_.simulateFaults});
    busOptions.traceFile = options_.traceFile;
    busOptions.redaction = std::make_unique<PasswordTraceRedaction>();
    stack_ = std::make_unique<BusStack>(std::move(busOptions));
    bus_ = &stack_->bus();
    switch (const BusStack::Problem &problem = stack_->problem(); problem.kind) {
    case BusStack::Problem::Kind::None:
        return kExitDone;
    case BusStack::Problem::Kind::TraceFile:
        error(problem.file, QStringLiteral("cannot open the trace file: ") + problem.reason);
        return kExitFile;
    case BusStack::Problem::Kind::StateFile:
        error(problem.file, problem.reason);
        return kExitFile;
    }
    return kExitFile;
}

std::unique_ptr<ModuleSession> CliRun::sessionWith(const std::string &path) {
    frontend_.setDevice(QString::fromStdString(path));
    currentDevice_ = QString::fromStdString(path);
    auto session = std::make_unique<ModuleSession>(*bus_, path, frontend_, options_.timeout);
    session->driver().setStopRequest(env_.stopSignal);
    current_ = session.get();
    return session;
}

int CliRun::outcome(const ConversationOutcome &outcome, const QString &device) {
    if (outcome.done())
        return simulatedStateKept();
    switch (*outcome.failure) {
    case ConversationFailure::NotFound:
        // The link says why a module it found could not be opened (permissions).
        if (!outcome.detail.isEmpty())
            error(device, outcome.detail);
        error(device, outcome.message);
        return kExitNoModule;
    case ConversationFailure::InUse:
        error(device, outcome.message);
        return kExitInUse;
    case ConversationFailure::ProgramMode:
    case ConversationFailure::NotWebServer:
    case ConversationFailure::Refused:
        error(device, outcome.message);
        return kExitRefused;
    case ConversationFailure::Stopped:
        error(device, outcome.detail + QStringLiteral("; ") +
                          (current_ && current_->driver().reportsSent() > 0
                               ? whatAStopLeaves()
                               : QStringLiteral("nothing was sent")));
        return 128 + (env_.stopSignal ? env_.stopSignal->load() : 2);
    case ConversationFailure::NoReply:
    case ConversationFailure::LinkLost:
        // The sequencer's line names the conversation and the report left unanswered.
        error(device, outcome.detail);
        return kExitNoAnswer;
    }
    return kExitNoAnswer;
}

QString CliRun::whatAStopLeaves() const {
    switch (options_.command) {
    case Command::Write:
        return QStringLiteral("the module may hold part of the new configuration: write it "
                              "again");
    case Command::Download:
        return QStringLiteral("the module holds part of the new pages: download them again");
    case Command::TimeSet:
        return QStringLiteral("the module's clock may or may not be set: set it again");
    default:
        return QStringLiteral("nothing on the module was changed");
    }
}

int CliRun::readConfig(ModuleSession &session, ServerConfig &record, const QString &device,
                       std::optional<IdentityReply> *identity,
                       ConfigReadConversation::MacAddress *mac) {
    const auto [ended, read] = session.run(std::make_unique<ConfigReadConversation>(record));
    if (const int exit = outcome(ended, device))
        return exit;
    record = read->record();
    if (identity)
        *identity = read->identity();
    if (mac)
        *mac = read->macAddress();
    return kExitDone;
}

// --- picking the module -------------------------------------------------------------

std::vector<ModuleEntry> CliRun::survey(bool identifyAll) {
    std::vector<ModuleEntry> modules = ListModules(*bus_);
    std::map<std::string, ModuleEntry> still;
    for (ModuleEntry &module : modules) {
        const bool wanted = identifyAll || options_.serial;
        const auto known = identified_.find(module.path);
        // A module is asked once while it stays listed, whatever it answered.
        const bool asked = known != identified_.end() && known->second.mode == module.mode &&
                           (known->second.identified || !known->second.problem.isEmpty());
        if (asked)
            module = known->second;
        else if (wanted)
            IdentifyModule(*bus_, module, options_.timeout);
        still[module.path] = module;
    }
    // A module unplugged and another plugged in at the same path is asked again.
    identified_ = std::move(still);
    return modules;
}

bool CliRun::keepWaiting(const QDeadlineTimer &deadline, bool &announced) {
    if (!options_.wait || deadline.hasExpired() || stopRequested())
        return false;
    if (!announced) {
        note(QStringLiteral("waiting for %1...").arg(wantedText()));
        announced = true;
    }
    QEventLoop loop;
    QTimer::singleShot(env_.pollInterval, &loop, &QEventLoop::quit);
    loop.exec();
    return true;
}

int CliRun::stoppedWaiting() {
    // Only a module asked who it is (--serial, list) has had a report: the start report,
    // which changes nothing.
    bool asked = false;
    for (const auto &[path, module] : identified_)
        asked = asked || module.identified || !module.problem.isEmpty();
    error({},
          QStringLiteral("stopped while %1 %2; %3")
              .arg(options_.wait ? QStringLiteral("waiting for") : QStringLiteral("looking for"),
                   wantedText(),
                   asked ? QStringLiteral("only start reports were sent, nothing was changed")
                         : QStringLiteral("nothing was sent")));
    return 128 + (env_.stopSignal ? env_.stopSignal->load() : 0);
}

QString CliRun::wantedText() const {
    if (!options_.devicePath.isEmpty())
        return QStringLiteral("a module at %1").arg(options_.devicePath);
    if (options_.serial)
        return QStringLiteral("the module with serial number %1")
            .arg(QString::number(*options_.serial));
    return QStringLiteral("a module");
}

QDeadlineTimer waitDeadline(const Options &options) {
    if (!options.wait)
        return QDeadlineTimer(0);
    if (!options.waitSeconds)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(static_cast<qint64>(*options.waitSeconds * 1000));
}

// One module as `list` shows it; the path and revision padded to their columns' widths.
QString moduleLine(const ModuleEntry &module, int pathWidth = 0, int revisionWidth = 0) {
    const QString serial =
        module.identified ? QString::number(module.serialNumber) : QStringLiteral("-");
    QString about = module.identified ? module.appwareVersion : QStringLiteral("-");
    if (!module.problem.isEmpty())
        about = QStringLiteral("(") + module.problem + QLatin1Char(')');
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(QString::fromStdString(module.path).leftJustified(pathWidth),
             RevisionText(module).leftJustified(revisionWidth),
             ModeText(module.mode).leftJustified(12), serial.leftJustified(10), about);
}

CliRun::Pick CliRun::pickModule() {
    const QDeadlineTimer deadline = waitDeadline(options_);
    bool announced = false;
    do {
        const std::vector<ModuleEntry> modules = survey(false);
        if (!options_.devicePath.isEmpty()) {
            for (const ModuleEntry &module : modules)
                if (module.path == options_.devicePath.toStdString())
                    return {module.path};
        } else if (options_.serial) {
            for (const ModuleEntry &module : modules)
                if (module.identified && module.webServer &&
                    module.serialNumber == *options_.serial)
                    return {module.path};
        } else if (modules.size() == 1) {
            return {modules.front().path};
        } else if (modules.size() > 1) {
            // Never a guess: the wrong module would get another's configuration.
            error({}, QStringLiteral("%1 modules are attached; pick one with --device PATH or "
                                     "--serial NUMBER:")
                          .arg(modules.size()));
            for (const ModuleEntry &module : survey(true))
                env_.err(QStringLiteral("  ") + moduleLine(module) + QLatin1Char('\n'));
            return {{}, kExitNoModule};
        }
    } while (keepWaiting(deadline, announced));
    if (stopRequested())
        return {{}, stoppedWaiting()};

    QString message = QStringLiteral("Cannot find TALVORN");
    if (!options_.devicePath.isEmpty())
        message = QStringLiteral("Cannot find TALVORN at %1").arg(options_.devicePath);
    else if (options_.serial)
        message = QStringLiteral("Cannot find TALVORN with serial number %1")
                      .arg(QString::number(*options_.serial));
    if (options_.wait && options_.waitSeconds)
        message += QStringLiteral(" within %1 s").arg(*options_.waitSeconds);
    error({}, message);
    noModuleHint();
    return {{}, kExitNoModule};
}

void CliRun::noModuleHint() {
    // A pick that matched nothing: the modules that are there, so the right one can be named.
    if (const std::vector<ModuleEntry> present = survey(true); !present.empty()) {
        error({}, QStringLiteral("the modules attached:"));
        for (const ModuleEntry &module : present)
            env_.err(QStringLiteral("  ") + moduleLine(module) + QLatin1Char('\n'));
        return;
    }
    QString hint = QStringLiteral("check that the module is plugged in and its USB cable");
    if (!options_.wait)
        hint += QStringLiteral("; --wait waits for a module to appear");
    if (!options_.simulate)
        hint += QStringLiteral("; --simulate tries without hardware");
    error({}, hint);
}

// --- commands ---------------------------------------------------------------------------

int CliRun::list() {
    const QDeadlineTimer deadline = waitDeadline(options_);
    bool announced = false;
    std::vector<ModuleEntry> shown;
    do {
        shown.clear();
        for (const ModuleEntry &module : survey(true)) {
            if (!options_.devicePath.isEmpty() && module.path != options_.devicePath.toStdString())
                continue;
            if (options_.serial && !(module.identified && module.serialNumber == *options_.serial))
                continue;
            shown.push_back(module);
        }
    } while (shown.empty() && keepWaiting(deadline, announced));
    if (shown.empty() && stopRequested())
        return stoppedWaiting();

    if (options_.json) {
        QByteArray text = "[";
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const ModuleEntry &module = shown[i];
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
            QByteArray object = OrderedJson(members);
            object.chop(1); // the object's own line end
            object.replace("\n", "\n  ");
            text += (i ? ",\n  " : "\n  ") + object;
        }
        text += shown.empty() ? "]\n" : "\n]\n";
        env_.out(QString::fromUtf8(text));
    } else if (!shown.empty()) {
        // Columns for awk: DEVICE REVISION STATE SERIAL, then the appware version.
        int width = 6;
        for (const ModuleEntry &module : shown)
            width = std::max(width, int(module.path.size()));
        env_.out(QStringLiteral("%1  REVISION  STATE         SERIAL      APPWARE\n")
                     .arg(QStringLiteral("DEVICE").leftJustified(width)));
        for (const ModuleEntry &module : shown)
            env_.out(moduleLine(module, width, 8 /* "REVISION" */) + QLatin1Char('\n'));
    }
    if (shown.empty()) {
        error({}, options_.devicePath.isEmpty() && !options_.serial
                      ? QStringLiteral("Cannot find TALVORN")
                      : QStringLiteral("Cannot find TALVORN: no module is %1")
                            .arg(options_.serial ? QStringLiteral("of that serial number")
                                                 : QStringLiteral("at that path")));
        noModuleHint();
        return kExitNoModule;
    }
    return kExitDone;
}

int CliRun::read() {
    const Pick pick = pickModule();
    if (pick.exit != kExitDone)
        return pick.exit;
    const QString device = QString::fromStdString(pick.path);
    const auto session = sessionWith(pick.path);
    ServerConfig record;
    SetConfigDefaults(record);
    std::optional<IdentityReply> identityReply;
    ConfigReadConversation::MacAddress macAddress{};
    if (const int exit = readConfig(*session, record, device, &identityReply, &macAddress))
        return exit;

    const ConfigFields fields = ConfigToForm(record);
    const IdentityReply identity = identityReply.value_or(IdentityReply{});
    const std::uint32_t serial = identity.serialNumber;
    const QString mac = MacAddressText(macAddress);
    std::vector<JsonMember> members{
        {QStringLiteral("device"), device},
        {QStringLiteral("appware"), identity.appwareVersion},
        {QStringLiteral("serial"), qint64(serial)},
        {QStringLiteral("mac"), mac},
    };
    for (JsonMember &member : ConfigJsonMembers(fields))
        members.push_back(std::move(member));

    if (!options_.outputFile.isEmpty()) {
        QByteArray saved;
        if (OutputFormat(options_) == DataFormat::Json) {
            saved = OrderedJson(members);
        } else {
            const SettingsFileBytes file = EncodeSettingsFile(record.bytes());
            saved = QByteArray(reinterpret_cast<const char *>(file.data()), qsizetype(file.size()));
        }
        if (options_.outputFile == QLatin1String(kStandardStream)) {
            // Standard output is the file: nothing else goes there.
            env_.outBytes(saved);
            return kExitDone;
        }
        const FileWriteResult written = WriteFileAtomically(options_.outputFile, saved);
        if (!written.ok) {
            error(options_.outputFile,
                  SettingsFileText::kCannotSave + QLatin1Char(' ') + written.reason);
            return kExitFile;
        }
    }

    if (options_.json) {
        env_.out(QString::fromUtf8(OrderedJson(members)));
        return kExitDone;
    }
    std::vector<std::pair<QString, QString>> lines{
        {QStringLiteral("device"), device},
        {QStringLiteral("appware"), identity.appwareVersion},
        {QStringLiteral("serial"), QString::number(serial)},
        {QStringLiteral("mac"), mac},
    };
    for (auto &line : ConfigFieldTexts(fields))
        lines.push_back(std::move(line));
    qsizetype width = 0;
    for (const auto &line : lines)
        width = std::max(width, line.first.size());
    QString text;
    for (const auto &[name, value] : lines)
        text += name.leftJustified(width + 2) + value + QLatin1Char('\n');
    env_.out(text);
    return kExitDone;
}

int CliRun::readInput(const QString &name, qint64 limit, QByteArray &bytes) {
    if (name == QLatin1String(kStandardStream)) {
        bytes = env_.readIn ? env_.readIn(limit) : QByteArray();
        return kExitDone;
    }
    if (const QString problem = FileReadProblem(name); !problem.isEmpty()) {
        error(name, SettingsFileText::kErrorOpening + QLatin1Char(' ') + problem);
        return kExitFile;
    }
    QFile file(name);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.read(limit);
        if (file.error() == QFileDevice::NoError)
            return kExitDone;
    }
    error(name, SettingsFileText::kErrorOpening + QLatin1Char(' ') + file.errorString());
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

int CliRun::loadRecordSource(RecordSource &source) {
    const QString &file = options_.inputFile;
    const QString subject =
        file == QLatin1String(kStandardStream) ? QStringLiteral("standard input") : file;
    if (!file.isEmpty()) {
        QByteArray bytes;
        if (const int exit = readInput(file, kMaxJsonFileSize + 1, bytes))
            return exit;
        if (looksLikeJson(bytes)) {
            source.kind = RecordSource::Kind::Json;
            if (bytes.startsWith("\xEF\xBB\xBF")) // a byte-order mark the parser refuses
                bytes.remove(0, 3);
            if (bytes.size() > kMaxJsonFileSize) {
                error(subject, QStringLiteral("too large for a configuration (over %1 bytes)")
                                   .arg(kMaxJsonFileSize));
                return kExitFile;
            }
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
            if (parseError.error != QJsonParseError::NoError) {
                error(subject, QStringLiteral("not valid JSON: %1 at byte %2")
                                   .arg(parseError.errorString())
                                   .arg(parseError.offset));
                return kExitFile;
            }
            if (!document.isObject()) {
                error(subject, QStringLiteral("not a JSON object as 'read --json' prints it"));
                return kExitFile;
            }
            if (const std::optional<QString> key = FirstDuplicateKey(bytes)) {
                error(subject, QStringLiteral("the key \"%1\" appears twice; which value to "
                                              "write is not clear")
                                   .arg(*key));
                return kExitFile;
            }
            source.json = document.object();
            // Every key is understood now, before the module is touched.
            ConfigFields scratch;
            if (const QString problem = ApplyConfigJson(scratch, source.json); !problem.isEmpty()) {
                error(subject, problem);
                return kExitFile;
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
                error(subject, SettingsFileText::kIncompatible);
                return kExitFile;
            case SettingsFileLoad::LaterFormat:
                error(subject, SettingsFileText::kLaterFormat);
                return kExitFile;
            }
            // The bytes a short file lacks would go out as the defaults: refused.
            if (shape.recordBytes < SettingsFileLayout::kRecordSize) {
                error(subject,
                      IncompleteRecordText(shape.recordBytes) + QStringLiteral("; refused"));
                return kExitFile;
            }
            // Bytes past the record or a version no data file has: not what the window
            // saves, so not written on the loader's lenient word.
            if (!shape.exact()) {
                error(subject, SettingsFileShapeText(shape) + QStringLiteral("; refused"));
                return kExitFile;
            }
        }
    }
    if (!options_.planFile.isEmpty()) {
        PlanReadResult read;
        if (options_.planFile == QLatin1String(kStandardStream)) {
            const QByteArray bytes = env_.readIn ? env_.readIn(kMaxPlanSize + 1) : QByteArray();
            read = bytes.size() > kMaxPlanSize
                       ? PlanReadResult{{}, QStringLiteral("larger than %1 bytes: not a plan")
                                                .arg(kMaxPlanSize)}
                       : ParseProvisioningPlan(bytes);
        } else {
            read = ReadProvisioningPlan(options_.planFile);
        }
        if (!read.ok()) {
            error(planSubject(), read.error);
            return kExitFile;
        }
        source.plan = std::move(read.plan);
    }
    return kExitDone;
}

bool CliRun::needsIdentity(const RecordSource &source) const {
    if (source.plan)
        return true;
    for (const QString &setting : options_.settings)
        if (setting.contains(QLatin1String("{serial}")))
            return true;
    return false;
}

int CliRun::composeFields(const RecordSource &source, const ServerConfig &base,
                          std::optional<std::uint32_t> serial, ConfigFields &fields,
                          const QString &where) {
    fields = ConfigToForm(base);
    if (source.kind == RecordSource::Kind::Json)
        ApplyConfigJson(fields, source.json); // its keys were checked when it was read
    if (source.plan && serial) {
        const std::optional<QStringList> row = PlanSettingsFor(*source.plan, *serial);
        if (!row) {
            error(currentDevice_,
                  QStringLiteral("the plan %1 has no row for serial number %2; nothing was "
                                 "written")
                      .arg(options_.planFile == QLatin1String(kStandardStream)
                               ? QStringLiteral("on standard input")
                               : options_.planFile,
                           QString::number(*serial)));
            return kExitRefused;
        }
        for (const QString &setting : *row)
            if (const QString problem = ApplyFieldSetting(fields, setting); !problem.isEmpty()) {
                error(where.isEmpty() ? planSubject() : where, problem);
                return kExitFile;
            }
    }
    for (const QString &setting : options_.settings) {
        // Before the module is known its serial number stands as 0, the shortest.
        const QString applied = SubstituteSerial(setting, serial.value_or(0));
        if (const QString problem = ApplyFieldSetting(fields, applied); !problem.isEmpty()) {
            error({}, problem);
            return kExitUsage;
        }
    }
    const QStringList problems = CheckFieldsForWrite(fields);
    if (problems.isEmpty())
        return kExitDone;
    // The window's lines, then its box; nothing has been written.
    for (const QString &problem : problems)
        error(where, problem);
    error(where, QStringLiteral("There are errors"));
    return kExitUsage;
}

int CliRun::checkBeforeModule(const RecordSource &source) {
    ServerConfig defaults;
    SetConfigDefaults(defaults);
    const ServerConfig &base = source.kind == RecordSource::Kind::Dat ? source.record : defaults;
    ConfigFields fields;
    if (const int exit = composeFields(source, base, std::nullopt, fields))
        return exit;
    if (!source.plan)
        return kExitDone;
    // Each row on the same base: what a row cannot change (the module's own values) is
    // checked again once the module is read.
    for (const ProvisioningPlan::Row &row : source.plan->rows) {
        const QString where = QStringLiteral("%1 line %2 (serial %3)")
                                  .arg(planSubject())
                                  .arg(row.line)
                                  .arg(row.serial);
        if (const int exit = composeFields(source, base, row.serial, fields, where))
            return exit;
    }
    return kExitDone;
}

int CliRun::prepareRecord(ModuleSession &session, const RecordSource &source, Prepared &prepared) {
    const QString &device = currentDevice_;
    std::optional<IdentityReply> identity;
    // The module's own values are the base of a JSON file's and --set's fields, and what
    // diff compares with.
    const bool readModule =
        options_.command == Command::Diff || source.kind != RecordSource::Kind::Dat;
    if (readModule) {
        SetConfigDefaults(prepared.module);
        if (const int exit = readConfig(session, prepared.module, device, &identity))
            return exit;
    } else if (needsIdentity(source)) {
        const auto [ended, identify] = session.run(std::make_unique<IdentityConversation>());
        if (const int exit = outcome(ended, device))
            return exit;
        identity = identify->identity();
    }
    if (identity)
        prepared.serial = identity->serialNumber;
    const ServerConfig &base =
        source.kind == RecordSource::Kind::Dat ? source.record : prepared.module;
    if (const int exit = composeFields(source, base, prepared.serial, prepared.fields))
        return exit;
    prepared.record = base;
    // Cannot throw: every address text has passed the same parse.
    FormToConfig(prepared.fields, prepared.record);
    return kExitDone;
}

int CliRun::openForWrite(std::unique_ptr<ModuleSession> &session, QString &device,
                         Prepared &prepared) {
    // Everything that can be checked is checked before the module is touched: the files,
    // and the fields on the file's record or the defaults (a bad value is bad whatever the
    // module holds). They are checked again once the module's values are in.
    RecordSource source;
    if (const int exit = loadRecordSource(source))
        return exit;
    if (const int exit = checkBeforeModule(source))
        return exit;
    const Pick pick = pickModule();
    if (pick.exit != kExitDone)
        return pick.exit;
    device = QString::fromStdString(pick.path);
    session = sessionWith(pick.path);
    return prepareRecord(*session, source, prepared);
}

int CliRun::write() {
    std::unique_ptr<ModuleSession> session;
    QString device;
    Prepared prepared;
    if (const int exit = openForWrite(session, device, prepared))
        return exit;
    const ServerConfig &record = prepared.record;
    const auto [ended, write] = session->run(std::make_unique<ConfigWriteConversation>(record));
    if (const int exit = outcome(ended, device))
        return exit;
    const std::uint32_t serial = write->identity().value_or(IdentityReply{}).serialNumber;
    std::vector<JsonMember> members{
        {QStringLiteral("device"), device},
        {QStringLiteral("serial"), qint64(serial)},
    };
    for (JsonMember &member : ConfigJsonMembers(prepared.fields))
        members.push_back(std::move(member));
    if (!options_.json)
        say(QStringLiteral("Wrote the configuration to %1 (serial number %2)")
                .arg(device, QString::number(serial)));
    if (!options_.verify) {
        if (options_.json)
            env_.out(QString::fromUtf8(OrderedJson(members)));
        return kExitDone;
    }

    ServerConfig readBack = record;
    if (const int exit = readConfig(*session, readBack, device))
        return exit;
    const auto wanted = ConfigFieldTexts(ConfigToForm(record));
    const auto found = ConfigFieldTexts(ConfigToForm(readBack));
    QJsonArray differences;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i].second == found[i].second)
            continue;
        differences.append(QJsonObject{{QStringLiteral("field"), wanted[i].first},
                                       {QStringLiteral("written"), wanted[i].second},
                                       {QStringLiteral("read"), found[i].second}});
        error(device, QStringLiteral("verify: %1 reads back as '%2', written '%3'")
                          .arg(wanted[i].first, found[i].second, wanted[i].second));
    }
    if (options_.json) {
        members.push_back({QStringLiteral("verified"), differences.isEmpty()});
        if (!differences.isEmpty())
            members.push_back({QStringLiteral("differences"), differences});
        env_.out(QString::fromUtf8(OrderedJson(members)));
    }
    if (!differences.isEmpty())
        return kExitRefused;
    if (!options_.json)
        say(QStringLiteral("Verified: every field reads back as written"));
    return kExitDone;
}

int CliRun::diff() {
    std::unique_ptr<ModuleSession> session;
    QString device;
    Prepared prepared;
    if (const int exit = openForWrite(session, device, prepared))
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
    if (options_.json) {
        env_.out(QString::fromUtf8(OrderedJson({
            {QStringLiteral("device"), device},
            {QStringLiteral("serial"), prepared.serial ? QJsonValue(qint64(*prepared.serial))
                                                       : QJsonValue()},
            {QStringLiteral("differs"), !changes.isEmpty()},
            {QStringLiteral("changes"), changes},
        })));
    } else {
        env_.out(text);
    }
    return changes.isEmpty() ? kExitDone : kExitDiffers;
}

int CliRun::time() {
    const Pick pick = pickModule();
    if (pick.exit != kExitDone)
        return pick.exit;
    const QString device = QString::fromStdString(pick.path);
    const auto session = sessionWith(pick.path);
    std::unique_ptr<ClockConversation> start;
    if (options_.command == Command::TimeSet) {
        std::function<QDateTime()> chosen = env_.now;
        if (options_.at)
            chosen = [at = *options_.at] { return at; };
        start = std::make_unique<ClockSetConversation>(std::move(chosen));
    } else {
        start = std::make_unique<ClockReadConversation>();
    }
    const auto [ended, clock] = session->run(std::move(start));
    if (const int exit = outcome(ended, device))
        return exit;
    if (!clock->moduleTime()) {
        error(device, QStringLiteral("no clock in the module's reply"));
        return kExitRefused;
    }
    const ModuleTime &moduleTime = *clock->moduleTime();
    const QString shown =
        QDateTime(moduleTime.date, moduleTime.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (options_.json) {
        env_.out(QString::fromUtf8(OrderedJson({
            {QStringLiteral("device"), device},
            {QStringLiteral("serial"),
             qint64(clock->identity().value_or(IdentityReply{}).serialNumber)},
            {QStringLiteral("set"), options_.command == Command::TimeSet},
            {QStringLiteral("time"), shown},
        })));
        return kExitDone;
    }
    env_.out(shown + QLatin1Char('\n'));
    return kExitDone;
}

int CliRun::download() {
    // The image is built, loaded and checked whole before any module is touched.
    WebImage image;
    const QString source = options_.folder.isEmpty() ? options_.imageFile : options_.folder;
    if (const int exit =
            options_.folder.isEmpty()
                ? LoadImageFile(options_.imageFile, options_.anyImageFormat, env_, image)
                : BuildFolderImage(options_.folder, env_, image))
        return exit;

    const Pick pick = pickModule();
    if (pick.exit != kExitDone)
        return pick.exit;
    const QString device = QString::fromStdString(pick.path);
    const auto session = sessionWith(pick.path);
    const std::int32_t size = image.size();

    std::optional<ProgressBar> bar;
    if (env_.errIsTerminal && !options_.quiet) {
        bar.emplace(env_.err);
        frontend_.setProgressBar(&*bar);
    }
    const auto [result, download] = session->run(std::make_unique<DownloadConversation>(std::move(image)));
    if (bar)
        bar->finish(download->bytesSent());
    frontend_.setProgressBar(nullptr);
    if (const int exit = outcome(result, device))
        return exit;
    const std::uint32_t serial = download->identity().value_or(IdentityReply{}).serialNumber;
    if (options_.json) {
        env_.out(QString::fromUtf8(OrderedJson({
            {QStringLiteral("device"), device},
            {QStringLiteral("serial"), qint64(serial)},
            {options_.folder.isEmpty() ? QStringLiteral("image") : QStringLiteral("folder"),
             source},
            {QStringLiteral("size"), size},
        })));
        return kExitDone;
    }
    say(QStringLiteral("Downloaded %1 bytes to %2 (serial number %3)")
            .arg(size)
            .arg(device, QString::number(serial)));
    return kExitDone;
}

int CliRun::run() {
    // No module, so no bus: the image commands run on their own.
    if (options_.command == Command::Pack)
        return PackCommand(options_, env_);
    if (options_.command == Command::ImageList)
        return ImageListCommand(options_, env_);
    if (const int exit = setUpBus())
        return exit;
    const int exit = runOnBus();
    // Each conversation saved what it left on the simulated module; one whose result was
    // not looked at (list's) may still have failed to.
    const int kept = simulatedStateKept();
    return exit == kExitDone ? kept : exit;
}

int CliRun::simulatedStateKept() {
    const BusStack::Problem problem = stack_->takeSimulatedStateProblem();
    if (!problem)
        return kExitDone;
    error(problem.file, problem.reason);
    return kExitFile;
}

int CliRun::runOnBus() {
    switch (options_.command) {
    case Command::List:
        return list();
    case Command::Read:
        return read();
    case Command::Write:
        return write();
    case Command::TimeRead:
    case Command::TimeSet:
        return time();
    case Command::Download:
        return download();
    case Command::Diff:
        return diff();
    case Command::Pack:
    case Command::ImageList:
    case Command::Help:
    case Command::None:
        break;
    }
    return kExitUsage;
}

} // namespace

int RunCli(const QStringList &arguments, CliEnvironment &environment) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.isEmpty()) {
        environment.err(QStringLiteral("talvorn-cli: ") + parsed.error +
                        QStringLiteral("\nTry 'talvorn-cli --help'.\n"));
        return kExitUsage;
    }
    const Options &options = parsed.options;
    if (options.command == Command::Help) {
        environment.out(HelpText(options.helpFor));
        return kExitDone;
    }
    if (options.version) {
        environment.out(QStringLiteral("talvorn-cli " TALVORN_VERSION "\n"));
        return kExitDone;
    }
    CliRun run(environment, options);
    return run.run();
}

} // namespace talvorn::cli
