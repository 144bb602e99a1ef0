/*
 * Keeps a list of attached modules current by running at most one background job at a time on
 * worker_: listing the bus, or identifying newly seen modules. Device events call refresh, which
 * drops a named removal at once and asks for a listing; schedule prefers a listing over asking and
 * does nothing before start(). The worker hands its result over under resultMutex_, and a 10 ms
 * timer on the watch's thread picks it up through takeResult, which joins the thread and merges
 * it. takeListing matches entries by path and mode and queues unasked ones in toAsk_; takeAnswers
 * copies identities in. settle() waits for a running job and holds the next one until resume().
 */
#include "modules/ModuleWatch.h"

#include <QMetaObject>

#include <algorithm>

namespace talvorn {
namespace {

bool samePath(const std::string &a, const QString &b) {
    // Windows names a device interface in either case.
    return QString::fromStdString(a).compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

ModuleWatch::ModuleWatch(HidBus &bus, QObject *parent) : QObject(parent), bus_(bus) {
    // Lets ModuleEntry travel in queued signal connections.
    qRegisterMetaType<talvorn::ModuleEntry>("talvorn::ModuleEntry");
    // Polls for the worker's result while a job runs; started by startJob, stopped by takeResult.
    resultTimer_.setInterval(std::chrono::milliseconds(10));
    connect(&resultTimer_, &QTimer::timeout, this, &ModuleWatch::jobFinished);
}

ModuleWatch::~ModuleWatch() {
    // A module that stays silent holds the thread for one identify time-out at most.
    stop_.store(1);
    if (worker_.joinable())
        worker_.join();
}

void ModuleWatch::addEvents(std::unique_ptr<DeviceEvents> events) {
    // Ownership passes to Qt: the source is parented to the watch and deleted with it.
    DeviceEvents *source = events.release();
    source->setParent(this);
    connect(source, &DeviceEvents::changed, this, &ModuleWatch::refresh);
}

void ModuleWatch::start() {
    started_ = true;
    // Before start() a refresh only marks that a listing is wanted.
    refresh();
}

void ModuleWatch::refresh(const QString &removedPath) {
    // Matched case-insensitively and by path alone, whatever the mode; only the first match is
    // removed.
    if (!removedPath.isEmpty()) {
        // Gone for certain: one that comes back at the same path is asked again.
        const auto gone = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleEntry &m) {
            return samePath(m.path, removedPath);
        });
        if (gone != modules_.end()) {
            const ModuleEntry module = *gone;
            modules_.erase(gone);
            // Unqueued, so no identify is started for a module that is gone.
            std::erase(toAsk_, module.path);
            emit moduleRemoved(module);
            emit modulesChanged();
        }
    }
    listWanted_ = true;
    schedule();
}

void ModuleWatch::resume() {
    schedule();
}

void ModuleWatch::schedule() {
    // A job still running, or still awaiting its result, means worker_ has not been joined yet and
    // must not be replaced.
    if (!started_ || job_ != Job::None || busy())
        return;
    // A listing goes first, so asking uses the current entries and skips modules no longer listed.
    if (listWanted_) {
        listWanted_ = false;
        startJob(Job::List);
        return;
    }
    if (toAsk_.empty())
        return;
    std::vector<ModuleEntry> ask;
    for (const ModuleEntry &module : modules_)
        if (std::find(toAsk_.begin(), toAsk_.end(), module.path) != toAsk_.end())
            ask.push_back(module);
    // Paths that no listed entry has are dropped here for good.
    toAsk_.clear();
    if (ask.empty())
        return;
    if (beforeAsking_) {
        std::vector<std::string> paths;
        for (const ModuleEntry &module : ask)
            paths.push_back(module.path);
        beforeAsking_(paths);
    }
    startJob(Job::Ask, std::move(ask));
}

void ModuleWatch::startJob(Job job, std::vector<ModuleEntry> toAsk) {
    job_ = job;
    // The worker gets its own copy of the entries; a listing starts from an empty vector and
    // replaces it. Results meet the watch's thread only through result_ under resultMutex_.
    worker_ = std::thread([this, job, modules = std::move(toAsk)]() mutable {
        if (job == Job::List) {
            modules = ListModules(bus_);
        } else {
            for (ModuleEntry &module : modules)
                if (stop_.load() == 0)
                    IdentifyModule(bus_, module, identifyTimeout_, &stop_);
        }
        {
            const std::lock_guard lock(resultMutex_);
            result_ = std::move(modules);
            resultReady_ = true;
        }
    });
    resultTimer_.start();
}

void ModuleWatch::jobFinished() {
    takeResult(true);
}

void ModuleWatch::settle() {
    if (job_ == Job::None)
        return;
    // Blocks until the worker ends; a silent module holds it up to one identify time-out.
    worker_.join();
    // Taken in now; the next job waits for resume(), after the command.
    takeResult(false);
}

void ModuleWatch::takeResult(bool mayStartMore) {
    std::vector<ModuleEntry> result;
    {
        const std::lock_guard lock(resultMutex_);
        if (!resultReady_)
            return; // still at work, or settle() took it in already
        resultReady_ = false;
        result = std::move(result_);
    }
    // The worker has already stored its result, so the join below returns at the end of its
    // lambda.
    resultTimer_.stop();
    if (worker_.joinable())
        worker_.join();
    // Reset before merging so the schedule() that follows sees no job running.
    const Job finished = std::exchange(job_, Job::None);
    if (finished == Job::List)
        takeListing(std::move(result));
    else
        takeAnswers(std::move(result));
    // settle() passes false: no job starts until resume().
    if (mayStartMore)
        schedule();
}

void ModuleWatch::takeListing(std::vector<ModuleEntry> listed) {
    std::vector<ModuleEntry> removed;
    // Identity is path plus mode: a module that switches mode at the same path counts as removed
    // and new, and is asked again.
    for (const ModuleEntry &old : modules_) {
        const bool stays = std::any_of(listed.begin(), listed.end(), [&](const ModuleEntry &m) {
            return m.path == old.path && m.mode == old.mode;
        });
        if (!stays)
            removed.push_back(old);
    }
    std::vector<ModuleEntry> added;
    for (ModuleEntry &module : listed) {
        const auto known =
            std::find_if(modules_.begin(), modules_.end(), [&](const ModuleEntry &m) {
                return m.path == module.path && m.mode == module.mode;
            });
        if (known != modules_.end()) {
            // Keeps the identity or problem already known instead of the bare listed entry.
            module = *known; // asked already, or still to be
            continue;
        }
        // A program-mode module is announced at once; others are announced only when takeAnswers
        // receives their answers.
        if (module.mode == ModuleEntry::Mode::ProgramMode)
            added.push_back(module); // never sent anything: this is all there is to know
        else
            toAsk_.push_back(module.path);
    }
    // The size comparison also catches new modules that are only queued for asking.
    const bool changed = !removed.empty() || listed.size() != modules_.size() || !added.empty();
    modules_ = std::move(listed);
    // Keeps a queued path only while a listed entry for it is still unasked.
    std::erase_if(toAsk_, [this](const std::string &path) {
        return std::none_of(modules_.begin(), modules_.end(),
                            [&](const ModuleEntry &m) { return m.path == path && !m.asked(); });
    });
    for (const ModuleEntry &module : removed)
        emit moduleRemoved(module);
    for (const ModuleEntry &module : added)
        emit moduleAdded(module);
    if (changed)
        emit modulesChanged();
}

void ModuleWatch::takeAnswers(std::vector<ModuleEntry> asked) {
    bool changed = false;
    for (const ModuleEntry &answer : asked) {
        const auto module =
            std::find_if(modules_.begin(), modules_.end(), [&](const ModuleEntry &m) {
                return m.path == answer.path && m.mode == answer.mode;
            });
        if (module == modules_.end())
            continue; // gone meanwhile
        // Stopped before it was asked: queued for the next ask job.
        if (!answer.asked()) {
            toAsk_.push_back(answer.path); // stopped before it was asked: next time
            continue;
        }
        *module = answer;
        changed = true;
        // Announced even when the answer is only a problem, since the module has now been asked.
        emit moduleAdded(answer);
    }
    if (changed)
        emit modulesChanged();
}

} // namespace talvorn
