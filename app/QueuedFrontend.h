#pragma once

#include "protocol/Frontend.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace talvorn {

// The window's front end as both of its threads reach it: what the reader thread says is
// queued for the window's thread and shown there in the order it was said, the window's
// own calls join the same queue. Progress is coalesced: a value not yet shown gives way
// to a newer one, so the window paints what the eye can see and no more. Whatever follows
// a box waits until the box is closed, as the user reads them.
class QueuedFrontend final : public Frontend {
  public:
    // `window` is called on `windowContext`'s thread only.
    QueuedFrontend(Frontend &window, QObject &windowContext);
    ~QueuedFrontend() override;

    void addLogLine(const QString &line) override;
    void clearLog() override;
    void showError(const QString &text) override;
    void showInformation(const QString &text) override;
    void showProgress(std::int64_t done, std::int64_t total) override;
    void hideProgress() override;

    // Runs as a box is queued, before it: the sequencer has ended the conversation by then,
    // and the window is to know that before the box opens.
    void setBeforeBox(std::function<void()> before) { beforeBox_ = std::move(before); }

    // Any other step for the window's thread, in its place in the queue.
    void post(std::function<void()> step);

    // On the window's thread: runs what is queued, unless a box it opened is still open.
    void drain();

    // While one lives, the window's own calls are only queued: its thread holds a lock
    // the reader thread needs, and a box must not open under it. drain() afterwards.
    class Hold {
      public:
        explicit Hold(QueuedFrontend &frontend) : frontend_(frontend) { ++frontend_.holds_; }
        ~Hold() { --frontend_.holds_; }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

      private:
        QueuedFrontend &frontend_;
    };

  private:
    class Receiver;
    bool onWindowThread() const;

    Frontend &window_;
    std::function<void()> beforeBox_;
    std::unique_ptr<Receiver> receiver_; // on the window's thread; takes the wake-ups
    int holds_ = 0;                      // the window's thread only
    bool draining_ = false;              // the window's thread only

    std::mutex mutex_;
    std::deque<std::function<void()>> steps_;
    bool wakePosted_ = false;
    // The value the queued progress step will show; a newer one replaces it there until
    // it is shown or a hide is queued behind it.
    struct Progress {
        std::int64_t done = 0;
        std::int64_t total = 0;
    };
    std::shared_ptr<Progress> progressQueued_;
};

} // namespace talvorn
