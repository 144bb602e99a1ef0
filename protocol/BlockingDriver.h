#pragma once

#include "device/BlockingLink.h"
#include "protocol/Sequencer.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace talvorn {

// The command line's driver of the sequencer: one blocking loop per conversation (write,
// read with the reply time-out, next), on the caller's thread. A stop request is looked
// at whenever a reply has come: the conversation then ends after that exchange, and no
// further report is sent; and while a reply is awaited, when the report is given up.
class BlockingDriver {
  public:
    BlockingDriver(HidBus &bus, Frontend &frontend, std::chrono::milliseconds replyTimeout);

    // A non-zero value asks the running conversation to stop: after its current exchange, or
    // at once while it waits for a reply.
    void setStopRequest(const std::atomic<int> *stop) { stop_ = stop; }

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

    // Reports sent in the last conversation, its start report first, and the last one's
    // letter: "report 5 (d)".
    QString stepText() const { return sequencer_.stepText(); }
    int reportsSent() const { return reportsSent_; }
    const std::string &path() const { return link_.path(); }
    Sequencer &sequencer() { return sequencer_; }

  private:
    HidBus &bus_;
    BlockingLink link_;
    Sequencer sequencer_;
    std::chrono::milliseconds replyTimeout_;
    const std::atomic<int> *stop_ = nullptr;
    int reportsSent_ = 0; // in the last conversation run
};

} // namespace talvorn
