#pragma once

#include "device/HidReport.h"
#include "device/ModuleLock.h"
#include "protocol/Conversation.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace talvorn {

// The one place that runs conversations over one link: it sends each conversation's
// start report, hands it every reply, sends what it answers, and ends it: done, failed,
// refused or abandoned. Whatever ends a conversation (a result, a failure, a refusal
// before its start report, a time-out, a lost link, a stop, another command) goes through
// here, in one wording, and the state is idle, the progress bar hidden and the module's
// lock released before any box opens, so a command clicked while a box is open starts
// cleanly and the closing box undoes nothing.
// The drivers (the window's reader thread and timers, the command line's blocking loop)
// decide when replies come and when none came in time; this class decides what follows.
class Sequencer {
  public:
    using Writer = std::function<void(const HidReport &)>;
    // Runs exactly once for a conversation that ends (never for one abandoned), after the
    // sequencer is idle; it gets the conversation back, its result in it.
    using Completion = std::function<void(std::unique_ptr<Conversation> conversation,
                                          const ConversationOutcome &outcome)>;

    Sequencer(Frontend &frontend, Writer writer);

    // Sends the start report and makes `conversation` the running one; `lock` (may be
    // empty) is held until it ends. A conversation still running is abandoned first.
    void begin(std::unique_ptr<Conversation> conversation, Completion completion,
               ModuleLock lock = {});
    // The same, but the start report waits for sendStart(): the driver still owes the
    // abandoned conversation's reply a place to land.
    void hold(std::unique_ptr<Conversation> conversation, Completion completion,
              ModuleLock lock = {});
    void sendStart();

    // Ends `conversation` before its start report (no module, program mode, in use,
    // stopped): nothing was sent, and the running conversation, if any, is left alone.
    void refuse(std::unique_ptr<Conversation> conversation, Completion completion,
                const ConversationOutcome &outcome);

    // What the link should expect after a reply was handled.
    enum class After { ReplyDue, Idle };
    // Hands one reply (count bytes, 1..65; a short read leaves the rest of the receive
    // report as the last one left it) to the conversation. A reply with none is dropped.
    // A conversation that comes to rest stays, with no reply due: a report that still
    // comes is its own, and the failure it rested on has been shown.
    After reply(const HidReport &report, int count);

    // Ends the running conversation on what the driver found, in the words said here.
    void timedOut(std::chrono::milliseconds replyTimeout); // no reply in time
    void linkLost();                                       // the module went away
    void stopped(); // a stop request, seen once the last reply was in
    // A stop request seen while a report still waits for its reply: the report is given up,
    // as a stop between two exchanges gives up the next one.
    void stoppedWaiting();

    // What a conversation cut off after its start report (no reply, a lost link) leaves on
    // the module and what to do, by conversation: the front ends know it from the list of
    // conversations. Said after the sequencer's own line and under its box.
    using LeavesText = std::function<QString(const Conversation &)>;
    void setCutOffLeaves(LeavesText leaves) { cutOffLeaves_ = std::move(leaves); }
    // Ends a resting conversation for a driver that cannot wait for a late report: with
    // the failure it rested on, or as a reply that held no result.
    void endResting();

    // Ends the running conversation without a word: no box, no completion.
    void abandon();

    // The conversation, running or resting; null when none. Its state is what a trace or
    // a debugger shows.
    const Conversation *conversation() const { return current_.get(); }
    std::uint32_t commsState() const { return current_ ? current_->state() : kIdle; }
    // True while the conversation waits for a reply (or its start report): not at rest.
    bool running() const { return current_ && !resting_; }
    bool resting() const { return current_ && resting_; }
    // Reports sent in the conversation, its start report first, and the letter of the
    // last: "report 5 (d)", for log lines.
    QString stepText() const;
    int reportsSent() const { return reportsSent_; }

    // The conversation's module lock, for a command that replaces it on the same module:
    // this program must not lock itself out.
    ModuleLock takeLock() { return std::move(lock_); }

    HidReport &transmitReport() { return transmit_; }
    const HidReport &receiveReport() const { return receive_; }
    Frontend &frontend() { return frontend_; }

  private:
    void send();
    // Takes the conversation out so that nothing of it is left when a box opens.
    std::unique_ptr<Conversation> takeCurrent();
    void end(const ConversationOutcome &outcome, bool showBox = true);
    // `outcome` with what the running conversation leaves when cut off after a report.
    ConversationOutcome withCutOffLeaves(ConversationOutcome outcome) const;
    void finish(std::unique_ptr<Conversation> conversation, const ConversationOutcome &outcome,
                Completion completion, bool showBox);

    Frontend &frontend_;
    Writer writer_;
    HidReport transmit_{}; // never cleared: each step writes only the bytes it names
    HidReport receive_{};
    std::unique_ptr<Conversation> current_;
    Completion completion_;
    LeavesText cutOffLeaves_;
    ModuleLock lock_;
    bool resting_ = false;
    ConversationOutcome restedOn_; // the failure a resting conversation showed, if any
    int reportsSent_ = 0;
    std::uint8_t lastLetter_ = 0;
};

} // namespace talvorn
