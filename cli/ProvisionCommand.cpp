#include "cli/CommandRun.h"
#include "cli/ConfigFieldNames.h"
#include "cli/ImageCommands.h"
#include "cli/ModulePicking.h"
#include "cli/ProvisionReport.h"
#include "cli/RecordSources.h"
#include "config/ConfigWrite.h"
#include "registry/ConversationRegistry.h"
#include "webimage/DownloadStates.h"

#include <QCryptographicHash>
#include <QJsonObject>

#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace talvorn::cli {
namespace {

using namespace std::chrono_literals;

// How often the live table is redrawn at most: live to the eye, cheap on a slow terminal.
constexpr auto kTableRedrawInterval = 250ms;
// How often the command looks at its modules for news.
constexpr auto kLookInterval = 20ms;
// How often --watch looks for modules plugged in meanwhile.
constexpr auto kWatchInterval = 1s;

enum class Outcome { Waiting, Running, Done, Failed, Skipped, Stopped };

QString outcomeWord(Outcome outcome) {
    switch (outcome) {
    case Outcome::Waiting:
        return QStringLiteral("waiting");
    case Outcome::Running:
        return QStringLiteral("running");
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::Failed:
        return QStringLiteral("failed");
    case Outcome::Skipped:
        return QStringLiteral("skipped");
    case Outcome::Stopped:
        return QStringLiteral("stopped");
    }
    return {};
}

// One module of the bench as the table, the summary and the report show it. Its worker
// changes it only under the bench's mutex; the main thread reads it under the same.
struct BenchRow {
    ModuleEntry module;
    QString step = QStringLiteral("-");
    int stepsDone = 0;
    int steps = 0;
    std::int64_t partDone = 0; // of the step under way, when it says (the pages' bytes)
    std::int64_t partTotal = 0;
    Outcome outcome = Outcome::Waiting;
    QString message;   // why it failed, what it holds after a stop, why it was skipped
    QStringList holds; // the steps it has been through, for what a failure leaves
    ProvisionRecord record;
    bool reported = false; // its line is in the report file
};

class Bench {
  public:
    std::mutex mutex;
    std::vector<BenchRow> rows;
    std::deque<QString> events; // one line each, for standard error in a pipe
    bool dirty = true;          // the table is to be redrawn

    // A change by a worker, with its line for a pipe.
    void note(std::size_t index, const QString &event) {
        const BenchRow &row = rows[index];
        events.push_back(
            QStringLiteral("%1 %2: %3")
                .arg(SerialText(row.module), QString::fromStdString(row.module.path), event));
        dirty = true;
    }
};

// What a provision sends to each module, loaded and checked before any module is touched.
struct BenchWork {
    std::unique_ptr<RecordSources> sources; // none: no configuration is written
    std::optional<WebImage> image;
    QString imageHash; // SHA-256 of the image, for the report
    bool clock = false;
    bool verify = false;
    bool macForReport = false;

    int steps() const { return (sources ? 1 : 0) + (image ? 1 : 0) + (clock ? 1 : 0); }
};

// One module's conversations on its own thread: a run of its own (its front end, its
// messages, its session), the command's bus shared, the stop request the command's.
class ModuleWorker {
  public:
    ModuleWorker(CommandRun &command, Bench &bench, std::size_t index)
        : bench_(bench), index_(index), env_(command.environment()) {
        env_.out = [](const QString &) {};
        env_.outBytes = [](const QByteArray &) {};
        // Until every module's checks have passed, a refusal is the command's own.
        env_.err = [this, err = command.environment().err](const QString &text) {
            if (checking_)
                err(text);
            else
                said(text);
        };
        run_ = std::make_unique<CommandRun>(env_, command.options(), command.command());
        // The conversations' log lines of several modules at once would be one tangle.
        run_->frontend().setVerbose(false);
        run_->useBus(command.bus());
        run_->frontend().setProgressHandler([this](std::int64_t done, std::int64_t total) {
            // Drawn with the table's next redraw, not on every report.
            const std::lock_guard lock(bench_.mutex);
            BenchRow &row = bench_.rows[index_];
            row.partDone = done;
            row.partTotal = total;
            bench_.dirty = true;
        });
    }

    CommandRun &run() { return *run_; }
    // The session with its module, made before the thread starts: it names the device in
    // the checks' messages.
    void openSession(const std::string &path) { session_ = run_->sessionWith(path); }
    // The checks before any module is written are over: messages are the module's now.
    void checked() { checking_ = false; }

    void start(const BenchWork &work) {
        thread_ = std::thread([this, &work] { provision(work); });
    }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    // A failure the run says on its standard error: the module's message.
    void said(const QString &text) {
        QString line = text.trimmed();
        if (line.startsWith(QLatin1String("talvorn-cli: ")))
            line = line.mid(13);
        const QString device = run_ ? run_->device() : QString();
        if (!device.isEmpty() && line.startsWith(device + QStringLiteral(": ")))
            line = line.mid(device.size() + 2);
        // A failure may take two lines (why the link failed, then what failed): both count.
        lastError_ = lastError_.isEmpty() ? line : lastError_ + QStringLiteral("; ") + line;
    }

    void step(const QString &name) {
        lastError_.clear();
        const std::lock_guard lock(bench_.mutex);
        BenchRow &row = bench_.rows[index_];
        row.step = name;
        row.partDone = row.partTotal = 0;
        row.outcome = Outcome::Running;
        bench_.note(index_, name);
    }

    void stepDone(const QString &holds) {
        const std::lock_guard lock(bench_.mutex);
        BenchRow &row = bench_.rows[index_];
        ++row.stepsDone;
        row.holds << holds;
        bench_.dirty = true;
    }

    void end(Outcome outcome, const QString &message, const ProvisionRecord &record) {
        const std::lock_guard lock(bench_.mutex);
        BenchRow &row = bench_.rows[index_];
        row.outcome = outcome;
        row.message = message;
        row.step = QStringLiteral("-");
        // Who the module is was noted when it was listed; the worker adds what it got.
        ProvisionRecord got = record;
        got.device = row.record.device;
        got.revision = row.record.revision;
        got.serial = row.record.serial;
        row.record = got;
        row.record.outcome = outcomeWord(outcome);
        row.record.message = message;
        bench_.note(index_, message.isEmpty()
                                ? outcomeWord(outcome)
                                : outcomeWord(outcome) + QStringLiteral(": ") + message);
    }

    // A step's failure: the module's own message, or the stop with what it now holds.
    void failed(const ProvisionRecord &record) {
        if (run_->stopRequested()) {
            QString holds;
            {
                const std::lock_guard lock(bench_.mutex);
                holds = bench_.rows[index_].holds.join(QStringLiteral(", "));
            }
            end(Outcome::Stopped,
                lastError_ +
                    (holds.isEmpty() ? QString() : QStringLiteral("; done before: ") + holds),
                record);
            return;
        }
        end(Outcome::Failed, lastError_, record);
    }

    void provision(const BenchWork &work) {
        CommandRun &run = *run_;
        ProvisionRecord record;
        // A stop between steps; one after the last step leaves the module done.
        const auto stopped = [&] {
            if (!run.stopRequested())
                return false;
            QString holds;
            {
                const std::lock_guard lock(bench_.mutex);
                const BenchRow &row = bench_.rows[index_];
                if (row.stepsDone == row.steps)
                    return false;
                holds = row.holds.join(QStringLiteral(", "));
            }
            end(Outcome::Stopped,
                QStringLiteral("stopped before its next step; it holds ") +
                    (holds.isEmpty() ? QStringLiteral("nothing new") : holds),
                record);
            return true;
        };
        if (work.sources) {
            step(QStringLiteral("configuration"));
            PreparedRecord prepared;
            if (work.sources->prepare(run, *session_, prepared))
                return failed(record);
            const ServerConfig &written = prepared.record;
            if (RunConversation(run, *session_, std::make_unique<ConfigWriteConversation>(written))
                    .result.exit)
                return failed(record);
            QJsonObject fields;
            for (const JsonMember &member : ConfigJsonMembers(ConfigToForm(written)))
                fields.insert(member.key, member.value);
            record.fields = fields;
            if (work.verify) {
                ServerConfig readBack = written;
                const ConversationResult read = ReadModuleConfig(run, *session_, readBack);
                if (read.exit)
                    return failed(record);
                noteMac(record, read);
                const auto wanted = ConfigFieldTexts(ConfigToForm(written));
                const auto found = ConfigFieldTexts(ConfigToForm(readBack));
                QStringList differences;
                for (std::size_t i = 0; i < wanted.size(); ++i)
                    if (wanted[i].second != found[i].second)
                        differences << QStringLiteral("%1 reads back as '%2', written '%3'")
                                           .arg(wanted[i].first, found[i].second, wanted[i].second);
                record.verified = differences.isEmpty();
                if (!differences.isEmpty()) {
                    stepDone(QStringLiteral("the new configuration"));
                    end(Outcome::Failed, QStringLiteral("verify: ") + differences.join("; "),
                        record);
                    return;
                }
            }
            stepDone(QStringLiteral("the new configuration"));
            if (stopped())
                return;
        }
        if (work.image) {
            step(QStringLiteral("pages"));
            if (RunConversation(run, *session_, std::make_unique<DownloadConversation>(*work.image))
                    .result.exit)
                return failed(record);
            record.imageSize = work.image->size();
            record.imageHash = work.imageHash;
            stepDone(QStringLiteral("the new pages"));
            if (stopped())
                return;
        }
        if (work.clock) {
            step(QStringLiteral("clock"));
            ConversationInputs inputs;
            inputs.clock = run.environment().now;
            const ConversationResult set =
                RunConversation(run, *session_,
                                FindConversation(QStringLiteral("time set"))->make(inputs))
                    .result;
            if (set.exit)
                return failed(record);
            record.clock = set.text;
            stepDone(QStringLiteral("the clock set"));
            if (stopped())
                return;
        }
        if (work.macForReport && record.mac.isEmpty() && !run.stopRequested()) {
            step(QStringLiteral("MAC address"));
            ServerConfig scratch;
            SetConfigDefaults(scratch);
            const ConversationResult read = ReadModuleConfig(run, *session_, scratch);
            if (read.exit)
                return failed(record);
            noteMac(record, read);
        }
        end(Outcome::Done, {}, record);
    }

    static void noteMac(ProvisionRecord &record, const ConversationResult &read) {
        for (const JsonMember &member : read.members)
            if (member.key == QLatin1String("mac"))
                record.mac = member.value.toString();
    }

    Bench &bench_;
    std::size_t index_;
    CliEnvironment env_;
    std::unique_ptr<CommandRun> run_;
    std::unique_ptr<ModuleSession> session_;
    QString lastError_;
    bool checking_ = true;
    std::thread thread_;
};

// A table line wider than the terminal would wrap and break the redraw in place; the
// summary gives the whole message.
constexpr qsizetype kTableLineWidth = 79;

QString tableLine(const BenchRow &row) {
    QString progress =
        row.steps ? QStringLiteral("%1/%2").arg(row.stepsDone).arg(row.steps) : QString();
    QString step = row.step;
    if (row.outcome == Outcome::Running && row.partTotal > 0)
        step += QStringLiteral(" %1%").arg(row.partDone * 100 / row.partTotal);
    QString outcome = outcomeWord(row.outcome);
    if (!row.message.isEmpty() && row.outcome != Outcome::Running)
        outcome += QStringLiteral(": ") + row.message;
    const QString line =
        QStringLiteral("%1  %2  %3  %4  %5")
            .arg(SerialText(row.module).leftJustified(10), QString::fromStdString(row.module.path),
                 step.leftJustified(13), progress.leftJustified(5), outcome);
    return line.size() > kTableLineWidth ? line.left(kTableLineWidth - 3) + QStringLiteral("...")
                                         : line;
}

// The modules the options name: every one attached, or those of --device and --serial;
// and one another program holds, which could not say its serial number.
struct BenchModules {
    std::vector<ModuleEntry> modules;
    std::string heldPath;
};
BenchModules benchModules(CommandRun &run, ModulePicker &picker) {
    BenchModules found;
    for (ModuleEntry &module : picker.survey(true)) {
        const Options &options = run.options();
        if (!options.devicePath.isEmpty() && module.path != options.devicePath.toStdString())
            continue;
        if (module.inUse && found.heldPath.empty())
            found.heldPath = module.path;
        if (options.serial && !(module.identified && module.serialNumber == *options.serial))
            continue;
        found.modules.push_back(std::move(module));
    }
    return found;
}

// Why a module cannot be provisioned at all, said before any work starts; empty when it can.
QString unusable(const ModuleEntry &module) {
    if (module.mode == ModuleEntry::Mode::ProgramMode)
        return QStringLiteral("TALVORN is in Program Mode");
    if (!module.problem.isEmpty())
        return module.problem;
    if (!module.identified)
        return QStringLiteral("it did not say who it is");
    if (!module.webServer)
        return QStringLiteral("not a TALVORN Web Server");
    return {};
}

// Failed before any work: what the table, the summary and the report say of it.
void refuseRow(BenchRow &row, const QString &why) {
    row.outcome = Outcome::Failed;
    row.message = why;
    row.record.outcome = outcomeWord(row.outcome);
    row.record.message = why;
}

// A module's row as it is listed: refused when it cannot be provisioned, skipped when the
// report shows it done, else waiting for its worker.
BenchRow listedRow(const ModuleEntry &module, const BenchWork &work, const ProvisionReport &report,
                   const QString &reportFile) {
    BenchRow row;
    row.module = module;
    row.steps = work.steps();
    row.record.device = QString::fromStdString(module.path);
    row.record.revision = RevisionText(module);
    if (module.identified)
        row.record.serial = module.serialNumber;
    if (const QString problem = unusable(module); !problem.isEmpty()) {
        refuseRow(row, problem);
    } else if (report.done(module.serialNumber)) {
        row.outcome = Outcome::Skipped;
        row.message = QStringLiteral("done in %1").arg(reportFile);
        row.reported = true;
    }
    return row;
}

// Standard error for the length of a provision: one writer at a time, as the workers' runs
// may say something there too (a trace file that could not be written).
class SerializedErrors {
  public:
    explicit SerializedErrors(CliEnvironment &env) : env_(env), err_(env.err) {
        env.err = [this](const QString &text) {
            const std::lock_guard lock(mutex_);
            err_(text);
        };
    }
    ~SerializedErrors() { env_.err = err_; }
    SerializedErrors(const SerializedErrors &) = delete;
    SerializedErrors &operator=(const SerializedErrors &) = delete;

  private:
    CliEnvironment &env_;
    std::function<void(const QString &)> err_;
    std::mutex mutex_;
};

} // namespace

// provision: every module attached (or those picked) given the same work at once, one
// thread a module; everything checked for every module before any is written.
int RunProvision(CommandRun &run) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    const SerializedErrors serialized(env);
    BenchWork work;
    work.clock = options.clock;
    work.verify = options.verify;
    work.macForReport = !options.reportFile.isEmpty();
    if (!options.inputFile.isEmpty() || !options.settings.isEmpty() ||
        !options.planFile.isEmpty()) {
        work.sources = std::make_unique<RecordSources>();
        if (const int exit = work.sources->load(run))
            return exit;
    }
    if (!options.folder.isEmpty() || !options.imageFile.isEmpty()) {
        WebImage image;
        if (const int exit =
                options.folder.isEmpty()
                    ? LoadImageFile(options.imageFile, options.anyImageFormat, env, image)
                    : BuildFolderImage(options.folder, env, image))
            return exit;
        work.imageHash = QString::fromLatin1(
            QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char *>(image.bytes.data()),
                               qsizetype(image.bytes.size())),
                QCryptographicHash::Sha256)
                .toHex());
        work.image = std::move(image);
    }
    ProvisionReport report(options.reportFile);
    if (!options.reportFile.isEmpty()) {
        if (const QString problem = report.open(); !problem.isEmpty()) {
            run.error(options.reportFile, problem);
            return kExitFile;
        }
    }

    // Only start reports have gone out by now, to learn the serial numbers.
    ModulePicker picker(run);
    const auto [modules, heldPath] = benchModules(run, picker);
    if (run.stopRequested()) {
        run.error({}, QStringLiteral("stopped while looking for modules; only start reports "
                                     "were sent, nothing was changed"));
        return run.stopStatus(0);
    }
    if (modules.empty() && options.serial && !heldPath.empty() && !options.watch) {
        // It may be the one asked for: busy, not missing.
        run.error(QString::fromStdString(heldPath),
                  QStringLiteral("TALVORN is in use by another program, so it could not be "
                                 "asked whether it has serial number %1")
                      .arg(QString::number(*options.serial)));
        return kExitInUse;
    }
    if (modules.empty() && !options.watch) {
        run.error({}, QStringLiteral("Cannot find TALVORN") +
                          (options.serial ? QStringLiteral(" with serial number %1")
                                                .arg(QString::number(*options.serial))
                           : options.devicePath.isEmpty()
                               ? QString()
                               : QStringLiteral(" at %1").arg(options.devicePath)));
        return kExitNoModule;
    }

    Bench bench;
    std::vector<std::unique_ptr<ModuleWorker>> workers;
    // A module of a --watch is taken once in the run, by its serial number.
    std::set<std::uint32_t> serials;
    for (const ModuleEntry &module : modules) {
        if (module.identified)
            serials.insert(module.serialNumber);
        bench.rows.push_back(listedRow(module, work, report, options.reportFile));
    }
    for (std::size_t i = 0; i < bench.rows.size(); ++i) {
        auto worker = std::make_unique<ModuleWorker>(run, bench, i);
        const BenchRow &row = bench.rows[i];
        if (row.outcome == Outcome::Waiting) {
            worker->openSession(row.module.path);
            // Every module's record is checked before any module is written.
            if (work.sources)
                if (const int exit =
                        work.sources->checkFor(worker->run(), row.module.serialNumber)) {
                    run.error({}, QStringLiteral("nothing was written to any module"));
                    return exit;
                }
        }
        workers.push_back(std::move(worker));
    }
    for (const auto &worker : workers)
        worker->checked();

    const bool table = env.errIsTerminal && !options.quiet;
    int drawn = 0;
    // What to show, under the bench's lock; shown after it, so a slow terminal or disk never
    // holds up a worker between two reports.
    const auto tableText = [&] {
        QString text;
        if (drawn)
            text += QStringLiteral("\x1b[%1A").arg(drawn);
        for (const BenchRow &row : bench.rows)
            text += QStringLiteral("\r\x1b[K") + tableLine(row) + QLatin1Char('\n');
        drawn = int(bench.rows.size());
        return text;
    };
    const auto allEnded = [&] {
        for (const BenchRow &row : bench.rows)
            if (row.outcome == Outcome::Waiting || row.outcome == Outcome::Running)
                return false;
        return true;
    };
    if (options.watch && !options.quiet)
        env.err(QStringLiteral("talvorn-cli: watching for modules plugged in") +
                (options.count ? QStringLiteral(" until %1 have ended").arg(options.count)
                               : QString()) +
                QStringLiteral("; Ctrl-C ends\n"));
    // The table as the modules start, before any thread can change it.
    if (table)
        env.err(tableText());
    // Not one thread is started before every check has passed.
    std::size_t started = 0;
    for (std::size_t i = 0; i < workers.size(); ++i)
        if (bench.rows[i].outcome == Outcome::Waiting) {
            workers[i]->start(work);
            ++started;
        }
    bool reportFailed = false;
    // --watch: a module plugged in meanwhile, once it says who it is, is checked on its own
    // and, if it passes, provisioned beside the others.
    const auto endedCount = [&] {
        int count = 0;
        for (const BenchRow &row : bench.rows)
            if (row.outcome != Outcome::Waiting && row.outcome != Outcome::Running &&
                row.outcome != Outcome::Skipped)
                ++count;
        return count;
    };
    const auto watching = [&] {
        if (!options.watch || run.stopRequested())
            return false;
        const std::lock_guard lock(bench.mutex);
        return options.count == 0 || endedCount() < options.count;
    };
    const auto takeLateModules = [&] {
        for (const ModuleEntry &module : benchModules(run, picker).modules) {
            // Busy, in program mode or not yet answering: taken once it can be.
            if (!unusable(module).isEmpty() || serials.count(module.serialNumber))
                continue;
            serials.insert(module.serialNumber);
            BenchRow row = listedRow(module, work, report, options.reportFile);
            const bool done = row.outcome == Outcome::Skipped;
            std::size_t index = 0;
            {
                const std::lock_guard lock(bench.mutex);
                bench.rows.push_back(std::move(row));
                index = bench.rows.size() - 1;
                bench.note(index, done ? QStringLiteral("plugged in, skipped: done in ") +
                                             options.reportFile
                                       : QStringLiteral("plugged in"));
            }
            auto worker = std::make_unique<ModuleWorker>(run, bench, index);
            if (!done) {
                worker->openSession(module.path);
                if (work.sources && work.sources->checkFor(worker->run(), module.serialNumber)) {
                    // Said on standard error by the check; this module alone is refused.
                    const std::lock_guard lock(bench.mutex);
                    BenchRow &refused = bench.rows[index];
                    refuseRow(refused, QStringLiteral("its configuration did not pass the "
                                                      "checks; nothing was sent to it"));
                    bench.note(index, QStringLiteral("failed: ") + refused.message);
                } else {
                    worker->checked();
                    worker->start(work);
                    ++started;
                }
            }
            workers.push_back(std::move(worker));
        }
    };
    auto nextSurvey = std::chrono::steady_clock::now() + kWatchInterval;
    // A look every few hundredths of a second: a pipe's lines as they come, the table at most
    // a few times a second, the modules' ends at once. The workers' own time-outs end every
    // conversation, so the loop ends. (A timed wait on a condition variable would do too,
    // but ThreadSanitizer here cannot see it take the lock back.)
    auto nextDraw = std::chrono::steady_clock::now();
    for (bool ended = false, first = true; !ended; first = false) {
        if (!first)
            std::this_thread::sleep_for(kLookInterval);
        QString text;
        std::vector<ProvisionRecord> ends; // the modules that ended since the last look
        if (watching() && std::chrono::steady_clock::now() >= nextSurvey) {
            takeLateModules();
            nextSurvey = std::chrono::steady_clock::now() + kWatchInterval;
        }
        const bool stillWatching = watching();
        {
            const std::lock_guard lock(bench.mutex);
            ended = !stillWatching && (started == 0 || allEnded());
            if (table) {
                const auto now = std::chrono::steady_clock::now();
                if ((bench.dirty && now >= nextDraw) || ended) {
                    text = tableText();
                    bench.dirty = false;
                    nextDraw = now + kTableRedrawInterval;
                }
            } else if (!options.quiet) {
                for (const QString &event : bench.events)
                    text += QStringLiteral("talvorn-cli: ") + event + QLatin1Char('\n');
            }
            bench.events.clear();
            for (BenchRow &row : bench.rows)
                if (!row.reported && row.outcome != Outcome::Waiting &&
                    row.outcome != Outcome::Running) {
                    row.reported = true;
                    ends.push_back(row.record);
                }
        }
        if (!text.isEmpty())
            env.err(text);
        if (!report.isOpen())
            continue;
        // Each module's line as it ends, flushed: a crash loses no module that ended.
        for (const ProvisionRecord &record : ends)
            if (const QString problem = report.append(record, env.now());
                !problem.isEmpty() && !reportFailed) {
                reportFailed = true;
                run.error(options.reportFile,
                          QStringLiteral("cannot write the report: ") + problem);
            }
    }
    for (const auto &worker : workers)
        worker->join();

    int done = 0, failed = 0, skipped = 0, stopped = 0;
    QString summary;
    for (const BenchRow &row : bench.rows) {
        switch (row.outcome) {
        case Outcome::Done:
            ++done;
            break;
        case Outcome::Skipped:
            ++skipped;
            break;
        case Outcome::Stopped:
            ++stopped;
            break;
        default:
            ++failed;
            break;
        }
        summary += QStringLiteral("%1  %2  %3\n")
                       .arg(SerialText(row.module).leftJustified(10),
                            QString::fromStdString(row.module.path),
                            row.message.isEmpty()
                                ? outcomeWord(row.outcome)
                                : outcomeWord(row.outcome) + QStringLiteral(": ") + row.message);
    }
    summary += QStringLiteral("%1 done, %2 failed, %3 skipped").arg(done).arg(failed).arg(skipped);
    if (stopped)
        summary += QStringLiteral(", %1 stopped").arg(stopped);
    env.out(summary + QLatin1Char('\n'));
    if (run.stopRequested() && (stopped || failed))
        return run.stopStatus(0);
    if (failed || stopped)
        return kExitSomeFailed;
    if (reportFailed)
        return kExitFile;
    return kExitDone;
}

} // namespace talvorn::cli
