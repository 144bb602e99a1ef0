#pragma once

#include "device/HidReport.h"
#include "device/ModuleLock.h"
#include "protocol/Conversation.h"

#include <QString>

#include <functional>
#include <memory>

namespace talvorn {

// The one place that runs conversations over one link: it sends each conversation's
// start report, hands it every reply, sends what it answers, and ends it: done, failed
// or abandoned. Whatever ends a conversation (a result, a failure, a time-out, a lost
// link, another command) goes through here, and the state is idle, the progress bar
// hidden and the module's lock released before any box opens, so a command clicked
// while a box is open starts cleanly and the closing box undoes nothing.
// The drivers (the window's reader thread and timers, the command line's blocking loop)
// decide when replies come and when none came in time; this class decides what follows.
class Sequencer {
  public:
    using Writer = std::function<void(const HidReport &)>;
    // Runs once per conversation that ends (a resting clock may add its late result),
    // after the sequencer is idle. `conversation` lives until the call returns.
    using Completion =
        std::function<void(Conversation &conversation, const ConversationOutcome &outcome)>;

    Sequencer(Frontend &frontend, Writer writer);

    // Sends the start report and makes `conversation` the running one; `lock` (may be
    // empty) is held until it ends. A conversation still running is abandoned first.
    void begin(std::shared_ptr<Conversation> conversation, Completion completion,
               ModuleLock lock = {});
    // The same, but the start report waits for sendStart(): the driver still owes the
    // abandoned conversation's reply a place to land.
    void hold(std::shared_ptr<Conversation> conversation, Completion completion,
              ModuleLock lock = {});
    void sendStart();

    // What the link should expect after a reply was handled.
    enum class After { ReplyDue, Idle };
    // Hands one reply (count bytes, 1..65; a short read leaves the rest of the receive
    // report as the last one left it) to the running conversation. A reply with nothing
    // running is dropped.
    After reply(const HidReport &report, int count);

    // Ends the running conversation on a failure the driver found (no reply, link lost):
    // `detail` is logged, the failure's box shown, the completion told.
    void fail(ConversationFailure failure, const QString &detail);

    // Ends the running conversation without a word: no box, no completion.
    void abandon();

    // The running (or resting) conversation's state: what a trace or a debugger shows.
    std::uint32_t commsState() const { return running_ ? running_->state() : kIdle; }
    const Conversation *running() const { return running_.get(); }
    // Reports sent in the running conversation, its start report first, and the letter
    // of the last: "report 5 (d)", for log lines.
    QString stepText() const;
    int reportsSent() const { return reportsSent_; }

    // The running conversation's module lock, for a command that replaces it on the
    // same module: this program must not lock itself out.
    ModuleLock takeLock() { return std::move(lock_); }

    HidReport &transmitReport() { return transmit_; }
    const HidReport &receiveReport() const { return receive_; }
    Frontend &frontend() { return frontend_; }

  private:
    void send();
    // Takes the running conversation out so that nothing of it is left when a box opens.
    std::shared_ptr<Conversation> takeRunning();
    void finish(std::shared_ptr<Conversation> conversation, const ConversationOutcome &outcome,
                Completion completion);

    Frontend &frontend_;
    Writer writer_;
    HidReport transmit_{}; // never cleared: each step writes only the bytes it names
    HidReport receive_{};
    std::shared_ptr<Conversation> running_;
    Completion completion_;
    ModuleLock lock_;
    int reportsSent_ = 0;
    std::uint8_t lastLetter_ = 0;
};

} // namespace talvorn
