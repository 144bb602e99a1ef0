#include "cli/CliRunner.h"

#include "cli/CliOptions.h"
#include "cli/ConfigFieldNames.h"
#include "cli/ModuleList.h"
#include "cli/ProgressBar.h"
#include "cli/TerminalFrontend.h"
#include "clock/ClockConversation.h"
#include "config/ConfigMapping.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "config/PasswordTraceRedaction.h"
#include "device/CompositeBus.h"
#include "device/ReportTrace.h"
#include "persist/SettingsFile.h"
#include "persist/SettingsFile.h"
#include "sim/SimulatedBus.h"
#include "webimage/DownloadStates.h"
#include "webimage/WebImageBuild.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

#ifndef TALVORN_VERSION
#define TALVORN_VERSION "unknown"
#endif

namespace talvorn::cli {
namespace {

// A JSON configuration is a few hundred bytes; anything much larger is not one.
constexpr qint64 kMaxJsonFileSize = 64 * 1024;

class CliRun {
  public:
    CliRun(CliEnvironment &environment, const Options &options)
        : env_(environment), options_(options), frontend_(environment.err) {
        frontend_.setVerbose(options.verbosity == Verbosity::Verbose);
    }

    int run();

  private:
    // Output.
    void say(const QString &text) {
        if (options_.verbosity != Verbosity::Quiet)
            env_.out(text + QLatin1Char('\n'));
    }
    void error(const QString &subject, const QString &message) {
        env_.err(QStringLiteral("talvorn-cli: ") +
                 (subject.isEmpty() ? QString() : subject + QStringLiteral(": ")) +
                 OneLine(message) + QLatin1Char('\n'));
    }
    void note(const QString &message) {
        if (options_.verbosity != Verbosity::Quiet)
            env_.err(QStringLiteral("talvorn-cli: ") + message + QLatin1Char('\n'));
    }

    int setUpBus();
    bool stopRequested() const { return env_.stopSignal && env_.stopSignal->load() != 0; }
    // What a conversation of this command stopped half-way leaves on the module.
    QString whatAStopLeaves() const;
    std::unique_ptr<ModuleSession> sessionWith(const std::string &path);
    // The exit status of a conversation's outcome, with its failure said on stderr.
    int outcome(const ConversationOutcome &outcome, const QString &device);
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
    std::vector<ModuleEntry> survey(bool identifyAll);
    bool keepWaiting(const QDeadlineTimer &deadline, bool &announced);
    QString wantedText() const;

    int list();
    int read();
    int write();
    int time();
    int download();

    // write's record: the file and the overrides, checked.
    int loadRecordSource(ServerConfig &record, ConfigFields &fields);
    int applySettingsAndCheck(ConfigFields &fields);

    CliEnvironment &env_;
    const Options &options_;
    TerminalFrontend frontend_;

    SimulatedBus simulated_;
    std::unique_ptr<CompositeBus> devices_;
    std::unique_ptr<TracingBus> tracing_;
    HidBus *bus_ = nullptr;
    std::map<std::string, ModuleEntry> identified_; // by path, while it stays listed
    ModuleSession *current_ = nullptr;              // the picked module's, while it lasts
};

int CliRun::setUpBus() {
    std::vector<HidBus *> buses;
    if (env_.bus)
        buses.push_back(env_.bus);
    if (options_.simulate) {
        // As the window's --simulate: one module, configured as from the factory.
        simulated_.addModule()->loadFactoryConfiguration();
        buses.push_back(&simulated_);
    }
    devices_ = std::make_unique<CompositeBus>(buses);
    bus_ = devices_.get();
    if (!options_.traceFile.isEmpty()) {
        auto trace = std::make_shared<ReportTrace>(options_.traceFile,
                                                   std::make_unique<PasswordTraceRedaction>());
        if (!trace->isOpen()) {
            error(options_.traceFile,
                  QStringLiteral("cannot open the trace file: ") + trace->errorString());
            return kExitFile;
        }
        tracing_ = std::make_unique<TracingBus>(*devices_, trace);
        bus_ = tracing_.get();
    }
    return kExitDone;
}

std::unique_ptr<ModuleSession> CliRun::sessionWith(const std::string &path) {
    frontend_.setDevice(QString::fromStdString(path));
    auto session = std::make_unique<ModuleSession>(*bus_, path, frontend_, options_.timeout);
    session->driver().setStopRequest(env_.stopSignal);
    current_ = session.get();
    return session;
}

int CliRun::outcome(const ConversationOutcome &outcome, const QString &device) {
    if (outcome.done())
        return kExitDone;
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
    case ConversationFailure::NoClock:
    case ConversationFailure::ClockOutOfRange:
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
    const auto read = std::make_shared<ConfigReadConversation>(record);
    if (const int exit = outcome(session.run(read), device))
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

    QString message = QStringLiteral("Cannot find TALVORN");
    if (!options_.devicePath.isEmpty())
        message = QStringLiteral("Cannot find TALVORN at %1").arg(options_.devicePath);
    else if (options_.serial)
        message = QStringLiteral("Cannot find TALVORN with serial number %1")
                      .arg(QString::number(*options_.serial));
    if (options_.wait && options_.waitSeconds)
        message += QStringLiteral(" within %1 s").arg(*options_.waitSeconds);
    error({}, message);
    return {{}, kExitNoModule};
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

    if (!options_.outputFile.isEmpty()) {
        const FileWriteResult written = WriteSettingsFile(options_.outputFile, record.bytes());
        if (!written.ok) {
            error(options_.outputFile,
                  SettingsFileText::kCannotSave + QLatin1Char(' ') + written.reason);
            return kExitFile;
        }
    }

    const ConfigFields fields = ConfigToForm(record);
    const IdentityReply identity = identityReply.value_or(IdentityReply{});
    const std::uint32_t serial = identity.serialNumber;
    const QString mac = MacAddressText(macAddress);
    if (options_.json) {
        std::vector<JsonMember> members{
            {QStringLiteral("device"), device},
            {QStringLiteral("appware"), identity.appwareVersion},
            {QStringLiteral("serial"), qint64(serial)},
            {QStringLiteral("mac"), mac},
        };
        for (JsonMember &member : ConfigJsonMembers(fields))
            members.push_back(std::move(member));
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

int CliRun::loadRecordSource(ServerConfig &record, ConfigFields &fields) {
    SetConfigDefaults(record);
    const QString &file = options_.inputFile;
    if (file.isEmpty()) {
        fields = ConfigToForm(record);
        return kExitDone;
    }
    if (file.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
        QFile json(file);
        if (!json.open(QIODevice::ReadOnly)) {
            error(file, SettingsFileText::kErrorOpening + QLatin1Char(' ') + json.errorString());
            return kExitFile;
        }
        if (json.size() > kMaxJsonFileSize) {
            error(file,
                  QStringLiteral("too large for a configuration (%1 bytes)").arg(json.size()));
            return kExitFile;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(json.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            error(file, QStringLiteral("not valid JSON: %1 at byte %2")
                            .arg(parseError.errorString())
                            .arg(parseError.offset));
            return kExitFile;
        }
        if (!document.isObject()) {
            error(file, QStringLiteral("not a JSON object as 'read --json' prints it"));
            return kExitFile;
        }
        fields = ConfigToForm(record);
        if (const QString problem = ApplyConfigJson(fields, document.object());
            !problem.isEmpty()) {
            error(file, problem);
            return kExitFile;
        }
        return kExitDone;
    }
    switch (ReadSettingsFile(file, record.bytes())) {
    case SettingsFileLoad::Loaded:
        fields = ConfigToForm(record);
        return kExitDone;
    case SettingsFileLoad::WrongTag:
        error(file, SettingsFileText::kIncompatible);
        return kExitFile;
    case SettingsFileLoad::LaterFormat:
        error(file, SettingsFileText::kLaterFormat);
        return kExitFile;
    case SettingsFileLoad::CannotRead:
        break;
    }
    error(file, SettingsFileText::kErrorOpening);
    return kExitFile;
}

int CliRun::applySettingsAndCheck(ConfigFields &fields) {
    for (const QString &setting : options_.settings) {
        if (const QString problem = ApplyFieldSetting(fields, setting); !problem.isEmpty()) {
            error({}, problem);
            return kExitUsage;
        }
    }
    const QStringList problems = CheckFieldsForWrite(fields);
    if (problems.isEmpty())
        return kExitDone;
    // The window's lines, then its box; nothing has been sent.
    for (const QString &problem : problems)
        error({}, problem);
    error({}, QStringLiteral("There are errors"));
    return kExitUsage;
}

int CliRun::write() {
    // Everything that can be checked is checked before the module is touched. Without a
    // file the checks run on the defaults first (a bad value is bad whatever the module
    // holds) and again once the module's configuration is in.
    ServerConfig record;
    ConfigFields fields;
    if (const int exit = loadRecordSource(record, fields))
        return exit;
    if (const int exit = applySettingsAndCheck(fields))
        return exit;

    const Pick pick = pickModule();
    if (pick.exit != kExitDone)
        return pick.exit;
    const QString device = QString::fromStdString(pick.path);
    const auto session = sessionWith(pick.path);
    if (options_.inputFile.isEmpty()) {
        if (const int exit = readConfig(*session, record, device))
            return exit;
        fields = ConfigToForm(record);
        if (const int exit = applySettingsAndCheck(fields))
            return exit;
    }
    // Cannot throw: every address text has passed the same parse.
    FormToConfig(fields, record);
    const auto write = std::make_shared<ConfigWriteConversation>(record);
    if (const int exit = outcome(session->run(write), device))
        return exit;
    const std::uint32_t serial = write->identity().value_or(IdentityReply{}).serialNumber;
    say(QStringLiteral("Wrote the configuration to %1 (serial number %2)")
            .arg(device, QString::number(serial)));
    if (!options_.verify)
        return kExitDone;

    ServerConfig readBack = record;
    if (const int exit = readConfig(*session, readBack, device))
        return exit;
    const auto wanted = ConfigFieldTexts(ConfigToForm(record));
    const auto found = ConfigFieldTexts(ConfigToForm(readBack));
    int differences = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i].second == found[i].second)
            continue;
        ++differences;
        error(device, QStringLiteral("verify: %1 reads back as '%2', written '%3'")
                          .arg(wanted[i].first, found[i].second, wanted[i].second));
    }
    if (differences)
        return kExitRefused;
    say(QStringLiteral("Verified: every field reads back as written"));
    return kExitDone;
}

int CliRun::time() {
    const Pick pick = pickModule();
    if (pick.exit != kExitDone)
        return pick.exit;
    const QString device = QString::fromStdString(pick.path);
    const auto session = sessionWith(pick.path);
    std::shared_ptr<ClockConversation> clock;
    if (options_.command == Command::TimeSet) {
        std::function<QDateTime()> chosen = env_.now;
        if (options_.at)
            chosen = [at = *options_.at] { return at; };
        clock = std::make_shared<ClockSetConversation>(std::move(chosen));
    } else {
        clock = std::make_shared<ClockReadConversation>();
    }
    if (const int exit = outcome(session->run(clock), device))
        return exit;
    if (!clock->moduleTime()) {
        error(device, QStringLiteral("no clock in the module's reply"));
        return kExitRefused;
    }
    const ModuleTime &moduleTime = *clock->moduleTime();
    env_.out(QDateTime(moduleTime.date, moduleTime.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
             QLatin1Char('\n'));
    return kExitDone;
}

int CliRun::download() {
    // The image is built, loaded and checked whole before any module is touched.
    WebImage image;
    QString source = options_.imageFile;
    if (!options_.folder.isEmpty()) {
        source = options_.folder;
        // A folder of this run's own: the system's temporary folder is shared.
        QTemporaryDir work(env_.tempFolder + QStringLiteral("talvorn-cli-XXXXXX"));
        if (!work.isValid()) {
            error(env_.tempFolder,
                  QStringLiteral("cannot make a working folder: ") + work.errorString());
            return kExitFile;
        }
        const QString tempFolder = work.path() + QLatin1Char('/');
        ProcessStarter &starter =
            env_.processStarter ? *env_.processStarter : systemProcessStarter();
        if (!BuildWebImage({options_.folder, env_.programFolder, tempFolder}, starter, frontend_) ||
            !LoadWebImage(ImageFileName(tempFolder), image, frontend_)) {
            error(source, frontend_.lastError());
            return kExitFile;
        }
    } else if (!LoadWebImage(options_.imageFile, image, frontend_)) {
        error(source, frontend_.lastError());
        return kExitFile;
    }

    const Pick pick = pickModule();
    if (pick.exit != kExitDone)
        return pick.exit;
    const QString device = QString::fromStdString(pick.path);
    const auto session = sessionWith(pick.path);
    const std::int32_t size = image.size();
    const auto download = std::make_shared<DownloadConversation>(std::move(image));

    std::optional<ProgressBar> bar;
    if (env_.errIsTerminal && options_.verbosity != Verbosity::Quiet) {
        bar.emplace(env_.err);
        frontend_.setProgressBar(&*bar);
    }
    const ConversationOutcome result = session->run(download);
    if (bar)
        bar->finish(download->bytesSent());
    frontend_.setProgressBar(nullptr);
    if (const int exit = outcome(result, device))
        return exit;
    const std::uint32_t serial = download->identity().value_or(IdentityReply{}).serialNumber;
    say(QStringLiteral("Downloaded %1 bytes to %2 (serial number %3)")
            .arg(size)
            .arg(device, QString::number(serial)));
    return kExitDone;
}

int CliRun::run() {
    if (const int exit = setUpBus())
        return exit;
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
