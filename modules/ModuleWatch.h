#pragma once

#include "modules/DeviceEvents.h"
#include "modules/ModuleListing.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace talvorn {

// The modules attached, kept up to date as they are plugged in and out. It lists them when
// a device event says something changed, and asks each new one who it is (the start report
// alone, as `talvorn-cli list` does), once while it stays listed. The listing and the
// asking run on a thread of their own, so the caller's event loop never waits for the bus;
// they never run while the caller is busy with a conversation.
class ModuleWatch final : public QObject {
    Q_OBJECT
  public:
    explicit ModuleWatch(HidBus &bus, QObject *parent = nullptr);
    ~ModuleWatch() override;
    ModuleWatch(const ModuleWatch &) = delete;
    ModuleWatch &operator=(const ModuleWatch &) = delete;

    // A source of device events; the watch keeps it.
    void addEvents(std::unique_ptr<DeviceEvents> events);
    void setIdentifyTimeout(std::chrono::milliseconds timeout) { identifyTimeout_ = timeout; }
    // Nothing is listed or asked while this holds (a conversation is under way); the
    // caller says resume() once it no longer does.
    void setBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
    // Runs before modules are asked who they are, with their paths: the caller closes any
    // of them it holds open, so no reply goes astray.
    void setBeforeAsking(std::function<void(const std::vector<std::string> &)> before) {
        beforeAsking_ = std::move(before);
    }

    // The first listing; from now on device events are followed.
    void start();
    bool started() const { return started_; }
    // Lists again soon; `removedPath` (may be empty) is a device known to have gone.
    void refresh(const QString &removedPath = {});
    // The caller is no longer busy: what was put off runs now.
    void resume();
    // Before a command talks to a module: waits for the listing or asking under way (at
    // most one identify time-out) and takes in its result, so the two never overlap.
    void settle();

    // In the bus's order; a module being asked has no identity yet.
    const std::vector<ModuleEntry> &modules() const { return modules_; }

  signals:
    // The list differs: a module came, went, or was identified.
    void modulesChanged();
    // A module came and has been asked who it is (or cannot be asked: program mode).
    void moduleAdded(const talvorn::ModuleEntry &module);
    void moduleRemoved(const talvorn::ModuleEntry &module);

  private:
    enum class Job { None, List, Ask };
    void schedule();
    void startJob(Job job, std::vector<ModuleEntry> toAsk = {});
    void jobFinished();
    void takeResult(bool mayStartMore);
    void takeListing(std::vector<ModuleEntry> listed);
    void takeAnswers(std::vector<ModuleEntry> asked);
    bool busy() const { return busy_ && busy_(); }

    HidBus &bus_;
    std::chrono::milliseconds identifyTimeout_{1000};
    std::function<bool()> busy_;
    std::function<void(const std::vector<std::string> &)> beforeAsking_;
    bool started_ = false;

    std::vector<ModuleEntry> modules_;
    bool listWanted_ = false;
    std::vector<std::string> toAsk_; // listed, not yet asked

    std::thread worker_;
    // Looks for the worker's result from this thread. The worker posts nothing to Qt: on
    // Windows a window whose watch posted from its worker crashed at start now and then.
    QTimer resultTimer_;
    Job job_ = Job::None;
    std::atomic<int> stop_{0};
    std::mutex resultMutex_;
    bool resultReady_ = false;
    std::vector<ModuleEntry> result_;
};

} // namespace talvorn
