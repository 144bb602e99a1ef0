#pragma once

#include "app/QueuedFrontend.h"
#include "protocol/BlockingDriver.h"

#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace talvorn {

// The window's conversations. The reader thread reads every reply and takes the
// conversation's next step right there, through the same driver the command line uses;
// the window's thread starts and abandons conversations and shows what the reader thread
// queued for it (log lines, progress, boxes, results). One lock keeps the two apart.
class Port1Comms final : public QThread {
    Q_OBJECT
  public:
    // `window` is shown on the calling thread, which is the window's.
    Port1Comms(HidBus &bus, Frontend &window, QObject *parent = nullptr);
    ~Port1Comms() override;

    // A command's opening (see BlockingDriver::start); false after a refusal, which has
    // been shown. `completion` runs on the window's thread with the conversation and its
    // outcome, once.
    bool Start(std::unique_ptr<Conversation> conversation, Sequencer::Completion completion);

    // The same with the conversation's own type in the completion.
    template <class C>
    bool Start(std::unique_ptr<C> conversation,
               std::function<void(C &, const ConversationOutcome &)> completion) {
        return Start(std::unique_ptr<Conversation>(std::move(conversation)),
                     [completion = std::move(completion)](std::unique_ptr<Conversation> c,
                                                          const ConversationOutcome &outcome) {
                         if (completion)
                             completion(static_cast<C &>(*c), outcome);
                     });
    }

    // Asked first by every command; false ends the command there, nothing sent (the front
    // end has said why). The window picks the module the command goes to here.
    void setBeforeStart(std::function<bool()> before) { beforeStart_ = std::move(before); }

    // Ends the running conversation without a word: once this returns, nothing more of it
    // is sent or shown. A reply still due is dropped when it comes.
    void Abandon();

    // Runs `step` on the window's thread after what the reader thread has queued so far:
    // for a conversation's news that the window shows as it comes.
    void onWindow(std::function<void()> step) { frontend_.post(std::move(step)); }

    // True while a conversation waits for a reply or for its start report to go out, and
    // its state. On the window's thread both are as the window has taken them in, after
    // what the reader thread said before them; on any other thread, as the driver stands.
    bool running() const { return onWindowThread() ? shownRunning_ : driver_.running(); }
    std::uint32_t commsState() const {
        return onWindowThread() ? shownState_ : driver_.commsState();
    }
    bool connected();
    std::string path();

    void setReplyTimeout(std::chrono::milliseconds timeout);
    void setAbandonGrace(std::chrono::milliseconds grace);

    // Closes the device; the reader thread waits for the next command's link.
    void shutdown();

    // The sequencer itself, for a look while nothing runs.
    Sequencer &sequencer() { return driver_.sequencer(); }

  signals:
    // Nothing runs any more: the conversation ended, failed, was refused or is at rest
    // with no reply due (a clock without support).
    void settled();

  protected:
    void run() override; // reads every reply and steps the conversation

  private:
    // The window's thread, but not while it works the driver itself (a start report's
    // write reaches a simulated module's responder there).
    bool onWindowThread() const {
        return QThread::currentThread() == windowThread_ && !windowAtDriver_;
    }
    // Under the lock: queues the conversation's new state for the window, behind what
    // the reader thread said before it.
    void tellWindow();
    // On the window's thread: takes a state in, unless the window has seen a later one
    // (it started or abandoned a conversation since); settled() when nothing runs any more.
    void takeNews(std::uint64_t number, std::uint32_t state, bool running);
    void shownIsLive(); // under the lock, on the window's thread
    // The window's thread works the driver: under the lock, the window's view taken from
    // it afterwards, then what was said shown.
    void atTheDriver(const std::function<void()> &work);

    std::function<bool()> beforeStart_;
    QThread *const windowThread_; // the thread that made it: the window's
    QueuedFrontend frontend_;
    BlockingDriver driver_;

    std::mutex mutex_; // the driver, the link and the flags below
    std::condition_variable changed_;
    bool reading_ = false; // the reader thread is in a read
    bool closing_ = false; // the window's thread waits to close the link
    bool quit_ = false;
    std::uint32_t toldState_ = kIdle; // what the window has or will have taken in
    bool toldRunning_ = false;
    std::uint64_t newsNumber_ = 0;     // counts the states told, in order
    std::uint64_t commands_ = 0;       // counts the commands, to tell what each one said
    std::uint64_t runningCommand_ = 0; // the command whose conversation the driver holds

    std::uint32_t shownState_ = kIdle; // the window's thread only
    bool shownRunning_ = false;
    std::uint64_t shownNumber_ = 0;
    bool windowAtDriver_ = false;
};

} // namespace talvorn
