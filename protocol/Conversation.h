#pragma once

#include "device/HidReport.h"
#include "protocol/Frontend.h"
#include "protocol/IdentityCheck.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace talvorn {

// Why a conversation ended without its result.
enum class ConversationFailure {
    NotFound,     // no module to talk to; nothing sent
    ProgramMode,  // the module is being programmed; nothing sent
    InUse,        // another program is talking to the module; nothing sent
    NotWebServer, // the identity reply names another application
    Refused,      // the conversation or the module would not do it; its message says why
    NoReply,      // a report went unanswered for the reply time-out
    LinkLost,     // the module went away mid-conversation
    Stopped,      // the user stopped it between two exchanges
};

// The sequencer's state numbers (CommsState): each conversation declares its own beside
// it, from its first state, in which the reply to the start report is handled.
inline constexpr std::uint32_t kIdle = 0;

// How a conversation ended, as a value for the front end that started it.
struct ConversationOutcome {
    std::optional<ConversationFailure> failure; // none: done, the result is in the object
    QString message;                            // the error box's text on a failure
    QString detail; // the log line that says where it stopped (no reply, link lost)
    bool done() const { return !failure; }
};

// What a conversation does with one reply.
struct Answer {
    enum class Kind {
        Send,   // the transmit report holds the next report: send it, wait for its reply
        Done,   // the result is complete
        Failed, // over: `failure`, with `message` for the error box
        Rest,   // nothing to send and nothing due; a report that still comes is its own
    };
    Kind kind = Kind::Send;
    std::optional<ConversationFailure> failure; // Failed, or a Rest that reports one
    QString message;
    QString logAfterSend; // a log line that belongs after the report has gone out

    static Answer send(QString logAfterSend = {}) {
        return {Kind::Send, std::nullopt, {}, std::move(logAfterSend)};
    }
    static Answer done() { return {Kind::Done, std::nullopt, {}, {}}; }
    static Answer failed(ConversationFailure failure, QString message) {
        return {Kind::Failed, failure, std::move(message), {}};
    }
    static Answer rest(std::optional<ConversationFailure> failure = {}, QString message = {}) {
        return {Kind::Rest, failure, std::move(message), {}};
    }
};

// One operation with the module: a run of states, from the reply to the start report
// (the identity, checked here for every conversation) to its result. A conversation
// writes only the bytes it names into the one transmit report it is given; the others
// keep what earlier reports left there. It never sends, waits or ends itself: the
// sequencer does, from its answers.
class Conversation {
  public:
    Conversation(std::uint32_t firstState, IdentityLog identityLog)
        : state_(firstState), firstState_(firstState), identityLog_(identityLog) {}
    virtual ~Conversation() = default;
    Conversation(const Conversation &) = delete;
    Conversation &operator=(const Conversation &) = delete;

    // The command's caption, which names the conversation in log lines.
    virtual QString name() const = 0;
    // True for a conversation that shows a progress bar, which its end hides.
    virtual bool showsProgress() const { return false; }

    std::uint32_t state() const { return state_; }
    std::uint32_t firstState() const { return firstState_; }
    // The module's identity reply, once it has come.
    const std::optional<IdentityReply> &identity() const { return identity_; }

    // Handles `reply` in the current state.
    Answer answer(const HidReport &reply, HidReport &transmit, Frontend &frontend);

  protected:
    // The identity passed (and is logged as the conversation wants): the first own step.
    virtual Answer started(HidReport &transmit, Frontend &frontend) = 0;
    // A reply in any later state.
    virtual Answer next(const HidReport &reply, HidReport &transmit, Frontend &frontend) = 0;

    void moveTo(std::uint32_t state) { state_ = state; }

  private:
    std::uint32_t state_;
    const std::uint32_t firstState_;
    const IdentityLog identityLog_;
    std::optional<IdentityReply> identity_;
};

// The start report alone: its reply says which module is there. Done once it came.
inline constexpr std::uint32_t kIdentifyOnly = 1;
class IdentityConversation final : public Conversation {
  public:
    IdentityConversation() : Conversation(kIdentifyOnly, IdentityLog::None) {}
    QString name() const override { return QStringLiteral("Identify"); }

  protected:
    Answer started(HidReport &, Frontend &) override { return Answer::done(); }
    Answer next(const HidReport &, HidReport &, Frontend &) override { return Answer::rest(); }
};

// The error box's text for a failure the sequencer or the link decides.
QString FailureMessage(ConversationFailure failure);

} // namespace talvorn
