#pragma once

#include "device/BlockingLink.h"
#include "protocol/Sequencer.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace talvorn {

// How long the module may take to answer one report before its conversation is given up.
inline constexpr std::chrono::milliseconds kReplyTimeout{5000};
// How long a new command waits for the reply still due to the conversation it abandons.
// A module answers within milliseconds; a reply later than this is taken as lost.
inline constexpr std::chrono::milliseconds kAbandonGrace{500};

// The one driver of the sequencer: it writes each report, waits for its reply with the
// reply time-out and hands it on, right where the reply was read. The command line runs a
// whole conversation with run() on its own thread; the window's reader thread calls
// step() for every read while the window's thread starts and abandons conversations with
// start() and abandon(), each under the window's lock.
// With one reply outstanding at most, a conversation that replaces a running one sends its
// start report only once that one's reply has arrived (and been dropped) or the abandon
// grace after its report went out, so a late reply is never taken for the new
// conversation's identity reply.
class BlockingDriver {
  public:
    BlockingDriver(HidBus &bus, Frontend &frontend,
                   std::chrono::milliseconds replyTimeout = kReplyTimeout);

    // A non-zero value asks the running conversation to stop: after its current exchange, or
    // at once while it waits for a reply.
    void setStopRequest(const std::atomic<int> *stop) { stop_ = stop; }
    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }
    void setAbandonGrace(std::chrono::milliseconds grace) { abandonGrace_ = grace; }

    // A conversation run to its end: how it ended and the conversation, its result in it.
    template <class C> struct Ran {
        ConversationOutcome outcome;
        std::unique_ptr<C> conversation;
    };

    // Connects when needed, takes the module's lock, runs `conversation` to its end and
    // hands it back with how it ended. A conversation that comes to rest is ended by the
    // sequencer there: nothing else of the module's can come while no report is out.
    Ran<Conversation> run(std::unique_ptr<Conversation> conversation);
    template <class C> Ran<C> run(std::unique_ptr<C> conversation) {
        Ran<Conversation> ran = run(std::unique_ptr<Conversation>(std::move(conversation)));
        return {std::move(ran.outcome),
                std::unique_ptr<C>(static_cast<C *>(ran.conversation.release()))};
    }

    // A command's opening: connects and checks, takes the module's lock (false after a
    // refusal, which the sequencer ends and shows, nothing sent, a running conversation
    // left alone), abandons the running conversation, then sends the start report, now or
    // once the abandoned conversation's reply is out of the way.
    bool start(std::unique_ptr<Conversation> conversation, Sequencer::Completion completion);
    // Ends the running conversation without a word. A reply still due is dropped when
    // it comes.
    void abandon();
    // How long the next read may wait before a time-out or a held start report is due.
    std::chrono::milliseconds nextWait() const;
    // What one read of the link gave (hidapi's count: -1 the link is lost, 0 nothing in
    // time, else the reply's bytes): the reply goes to the conversation, and a time-out, a
    // lost link, a stop or a held start report is acted on.
    void step(int count, const HidReport &buffer);

    // The conversation's state and whether it still waits for a reply, as the last step
    // left them; any thread may look.
    std::uint32_t commsState() const { return commsState_.load(std::memory_order_relaxed); }
    bool running() const { return running_.load(std::memory_order_relaxed); }

    // Reports sent in the last conversation, its start report first, and the last one's
    // letter: "report 5 (d)".
    QString stepText() const { return sequencer_.stepText(); }
    int reportsSent() const { return reportsSent_; }
    const std::string &path() const { return link_.path(); }
    BlockingLink &link() { return link_; }
    Sequencer &sequencer() { return sequencer_; }

  private:
    void write(const HidReport &report);
    void sendHeldStart();
    void publish();

    HidBus &bus_;
    BlockingLink link_;
    Sequencer sequencer_;
    std::chrono::milliseconds replyTimeout_;
    std::chrono::milliseconds abandonGrace_ = kAbandonGrace;
    const std::atomic<int> *stop_ = nullptr;
    int reportsSent_ = 0; // in the last conversation run

    bool replyDue_ = false;
    bool startHeld_ = false;
    std::chrono::steady_clock::time_point lastSentAt_;
    std::atomic<std::uint32_t> commsState_{kIdle};
    std::atomic<bool> running_{false};
};

} // namespace talvorn
