#pragma once

#include "device/DeviceLink.h"
#include "protocol/Sequencer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

namespace talvorn {

// How long the module may take to answer one report before its conversation is given up.
inline constexpr std::chrono::milliseconds kReplyTimeout{5000};
// How long a new command waits for the reply still due to the conversation it abandons.
// A module answers within milliseconds; a reply later than this is taken as lost.
inline constexpr std::chrono::milliseconds kAbandonGrace{500};

// The window's driver of the sequencer: the link with its reader thread, whose replies
// arrive through the event loop, the reply time-out, the lost link and the abandon rule.
// With one reply outstanding at most, a command that abandons a conversation sends its
// start report only once that conversation's reply has arrived (and been dropped) or
// kAbandonGrace after its report went out, so a late reply is never taken for the new
// conversation's identity reply.
class CommandSequencer final : public QObject {
    Q_OBJECT
  public:
    CommandSequencer(HidBus &bus, Frontend &frontend, QObject *parent = nullptr);
    ~CommandSequencer() override;

    // A command's opening: connects and checks, takes the module's lock (false after a
    // refusal, which the sequencer ends and shows, nothing sent, a running conversation
    // left alone), abandons the running conversation, then sends the start report, now or
    // once the abandoned conversation's reply is out of the way. `completion` gets the
    // conversation back with its outcome, once.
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

    // Ends the running conversation without a word. A reply still due is dropped when
    // it comes.
    void Abandon();

    // True while a conversation waits for a reply or for its start report to go out (the
    // sequencer's running(), seen from the link).
    bool running() const { return sequencer_.running(); }
    std::uint32_t commsState() const { return sequencer_.commsState(); }

    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }
    void setAbandonGrace(std::chrono::milliseconds grace) { abandonGrace_ = grace; }

    // Stops the reader thread and closes the device. Runs before the front end goes.
    void shutdown();

    Sequencer &sequencer() { return sequencer_; }
    DeviceLink &link() { return link_; }

  signals:
    // Nothing runs any more: the conversation ended, failed, was refused or is at rest
    // with no reply due (a clock without support).
    void settled();

  private:
    void write(const HidReport &report);
    void reportReceived(const HidReport &report, int count);
    void sendPendingStart();
    void replyTimedOut();
    void linkLost();

    HidBus &bus_;
    std::function<bool()> beforeStart_;
    Sequencer sequencer_;
    DeviceLink link_;
    QTimer replyTimer_;
    QTimer startTimer_;
    std::chrono::milliseconds replyTimeout_ = kReplyTimeout;
    std::chrono::milliseconds abandonGrace_ = kAbandonGrace;

    bool replyDue_ = false;
    bool startPending_ = false;
    std::chrono::steady_clock::time_point lastSentAt_;
};

} // namespace talvorn
