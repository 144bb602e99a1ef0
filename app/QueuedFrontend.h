#pragma once

#include "protocol/Frontend.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace talvorn {

// The window's front end as both of its threads reach it: what the reader thread says is
// queued for the window's thread and shown there in the order it was said, the window's
// own calls join the same queue. Progress is taken in at most twenty times a second: the
// reader thread stores each value and wakes the window's thread only when the window is
// not going to look anyway, so a download of thousands of reports costs the window a few
// wakes a second, not one a report; a value said last is shown 50 ms later at most.
// Whatever follows a box waits until the box is closed, as the user reads them.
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

    // What is said from now on belongs to conversation `number`.
    void setConversation(std::uint64_t number);
    // Drops what conversation `number` said that the window has not taken in yet: it was
    // abandoned, and the window shows what it showed when the user clicked.
    void discard(std::uint64_t number);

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
    void showNewestProgress(std::uint64_t bar); // on the window's thread
    bool onWindowThread() const;

    Frontend &window_;
    std::function<void()> beforeBox_;
    std::unique_ptr<Receiver> receiver_; // on the window's thread; takes the wake-ups
    int holds_ = 0;                      // the window's thread only
    bool draining_ = false;              // the window's thread only

    std::mutex mutex_;
    struct Step {
        std::uint64_t conversation;
        std::function<void()> run;
    };
    std::deque<Step> steps_;
    std::uint64_t conversation_ = 0;
    bool wakePosted_ = false;
    // Progress, under the mutex: the newest value; whether the window has yet to show it;
    // whether the window will look again anyway (a step queued or the frame timer on); and
    // which bar it belongs to, each hide starting the next.
    struct Progress {
        std::int64_t done = 0;
        std::int64_t total = 0;
    };
    Progress progress_;
    bool progressFresh_ = false;
    bool progressFollowed_ = false;
    std::uint64_t progressBar_ = 0;
    // The window's thread only: the next look, a frame after a value was shown.
    std::unique_ptr<QTimer> progressFrame_;
    std::uint64_t progressFrameBar_ = 0;
};

} // namespace talvorn
