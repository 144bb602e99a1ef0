#include "protocol/BlockingDriver.h"

#include "protocol/ConnectAndCheck.h"

#include <algorithm>
#include <optional>

namespace talvorn {
namespace {
using Clock = std::chrono::steady_clock;
// A read waits at most this long at a time, so a stop request is seen while the module
// is silent.
constexpr std::chrono::milliseconds kReadSlice{100};
} // namespace

BlockingDriver::BlockingDriver(HidBus &bus, Frontend &frontend,
                               std::chrono::milliseconds replyTimeout)
    : bus_(bus), link_(bus),
      sequencer_(frontend, [this](const HidReport &report) { write(report); }),
      replyTimeout_(replyTimeout) {}

BlockingDriver::Ran<Conversation> BlockingDriver::run(std::unique_ptr<Conversation> conversation) {
    reportsSent_ = 0;
    Ran<Conversation> ran;
    Sequencer::Completion completion = [&ran](std::unique_ptr<Conversation> ended,
                                              const ConversationOutcome &outcome) {
        ran = {outcome, std::move(ended)};
    };
    if (stop_ && stop_->load() != 0) {
        const QString detail =
            conversation->name() + QStringLiteral(": stopped before its start report");
        sequencer_.refuse(
            std::move(conversation), std::move(completion),
            {ConversationFailure::Stopped, FailureMessage(ConversationFailure::Stopped), detail});
        return ran;
    }
    if (!start(std::move(conversation), std::move(completion)))
        return ran;
    HidReport buffer{};
    while (sequencer_.running())
        step(link_.read(buffer, int(nextWait().count())), buffer);
    reportsSent_ = sequencer_.reportsSent();
    sequencer_.endResting();
    publish();
    return ran;
}

bool BlockingDriver::start(std::unique_ptr<Conversation> conversation,
                           Sequencer::Completion completion) {
    const bool wasConnected = link_.connected();
    // A refused command leaves a running conversation alone.
    std::optional<ConversationOutcome> refusal = ConnectAndCheck(link_);
    LockedModule locked;
    if (!refusal) {
        locked = LockModule(bus_, link_.path(), sequencer_.takeLock());
        refusal = std::move(locked.refusal);
    }
    if (refusal) {
        sequencer_.refuse(std::move(conversation), std::move(completion), *refusal);
        return false;
    }
    abandon();
    if (!wasConnected)
        replyDue_ = false; // new handles: nothing the old link was owed can come through them
    sequencer_.hold(std::move(conversation), std::move(completion), std::move(locked.lock));
    startHeld_ = replyDue_ && Clock::now() - lastSentAt_ < abandonGrace_;
    if (startHeld_)
        publish();
    else
        sequencer_.sendStart();
    return true;
}

void BlockingDriver::abandon() {
    startHeld_ = false;
    sequencer_.abandon();
    publish();
}

std::chrono::milliseconds BlockingDriver::nextWait() const {
    if (!startHeld_ && !replyDue_)
        return kReadSlice;
    const Clock::time_point due = lastSentAt_ + (startHeld_ ? abandonGrace_ : replyTimeout_);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
    return std::clamp(left, std::chrono::milliseconds(0), kReadSlice);
}

void BlockingDriver::step(int count, const HidReport &buffer) {
    if (count < 0) {
        // The module is gone: the next conversation searches for it again.
        link_.shutdown();
        replyDue_ = false;
        startHeld_ = false;
        sequencer_.linkLost();
        publish();
        return;
    }
    const bool stop = stop_ && stop_->load() != 0;
    if (count == 0) {
        if (startHeld_) {
            // The abandoned conversation's reply is taken as lost.
            if (Clock::now() - lastSentAt_ >= abandonGrace_)
                sendHeldStart();
            return;
        }
        if (!replyDue_ || !sequencer_.running())
            return;
        if (stop) {
            // A stop does not wait out a silent module's time-out.
            sequencer_.stoppedWaiting();
        } else if (Clock::now() - lastSentAt_ >= replyTimeout_) {
            replyDue_ = false;
            sequencer_.timedOut(replyTimeout_);
        }
        publish();
        return;
    }
    replyDue_ = false;
    if (startHeld_) {
        // The answer to the abandoned conversation's last report: not the new one's.
        sendHeldStart();
        return;
    }
    if (stop && sequencer_.running())
        sequencer_.stopped();
    else
        sequencer_.reply(buffer, count);
    publish();
}

void BlockingDriver::write(const HidReport &report) {
    replyDue_ = true;
    lastSentAt_ = Clock::now();
    // Before the bytes go: whoever sees the report sees the state it was sent in.
    publish();
    link_.write(report);
}

void BlockingDriver::sendHeldStart() {
    startHeld_ = false;
    sequencer_.sendStart();
    publish();
}

void BlockingDriver::publish() {
    commsState_.store(sequencer_.commsState(), std::memory_order_relaxed);
    running_.store(sequencer_.running(), std::memory_order_relaxed);
}

} // namespace talvorn
