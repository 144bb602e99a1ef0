#include "protocol/CommandSequencer.h"

#include "protocol/ConnectAndCheck.h"

#include <algorithm>

namespace talvorn {

CommandSequencer::CommandSequencer(HidBus &bus, Frontend &frontend, QObject *parent)
    : QObject(parent), bus_(bus),
      sequencer_(frontend, [this](const HidReport &report) { write(report); }),
      link_(
          bus, this, [this](const HidReport &report, int count) { reportReceived(report, count); },
          [this] { linkLost(); }) {
    replyTimer_.setSingleShot(true);
    startTimer_.setSingleShot(true);
    connect(&replyTimer_, &QTimer::timeout, this, &CommandSequencer::replyTimedOut);
    connect(&startTimer_, &QTimer::timeout, this, &CommandSequencer::sendPendingStart);
}

CommandSequencer::~CommandSequencer() {
    shutdown();
}

bool CommandSequencer::Start(std::unique_ptr<Conversation> conversation,
                             Sequencer::Completion completion) {
    if (beforeStart_ && !beforeStart_()) {
        if (!running())
            emit settled();
        return false;
    }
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
        if (!running())
            emit settled();
        return false;
    }
    Abandon();
    if (!wasConnected)
        replyDue_ = false; // new handles: nothing the old link was owed can come through them
    sequencer_.hold(std::move(conversation), std::move(completion), std::move(locked.lock));
    const auto waited = std::chrono::steady_clock::now() - lastSentAt_;
    if (replyDue_ && waited < abandonGrace_) {
        startPending_ = true;
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(abandonGrace_ - waited);
        startTimer_.start(std::max(rest, std::chrono::milliseconds(1)));
        return true;
    }
    sequencer_.sendStart();
    return true;
}

void CommandSequencer::Abandon() {
    startTimer_.stop();
    replyTimer_.stop();
    startPending_ = false;
    sequencer_.abandon();
}

void CommandSequencer::shutdown() {
    startTimer_.stop();
    replyTimer_.stop();
    startPending_ = false;
    link_.shutdown();
}

void CommandSequencer::sendPendingStart() {
    if (!std::exchange(startPending_, false))
        return;
    startTimer_.stop();
    sequencer_.sendStart();
}

void CommandSequencer::write(const HidReport &report) {
    link_.write(report);
    replyDue_ = true;
    lastSentAt_ = std::chrono::steady_clock::now();
    // One timer per conversation, re-armed when it fires: restarting it for every report
    // re-registered it with the event loop each time, a good part of a report's handling.
    if (!replyTimer_.isActive())
        replyTimer_.start(replyTimeout_);
}

void CommandSequencer::reportReceived(const HidReport &report, int count) {
    replyDue_ = false;
    if (startPending_) {
        // The answer to the abandoned conversation's last report: not the new one's.
        sendPendingStart();
        return;
    }
    sequencer_.reply(report, count);
    if (!running()) {
        replyTimer_.stop();
        emit settled();
    }
}

void CommandSequencer::replyTimedOut() {
    if (!replyDue_ || !sequencer_.running())
        return;
    // The timer runs from an earlier report: the one now due has the rest of its time.
    const auto waited = std::chrono::steady_clock::now() - lastSentAt_;
    if (waited < replyTimeout_) {
        replyTimer_.start(
            std::max(std::chrono::ceil<std::chrono::milliseconds>(replyTimeout_ - waited),
                     std::chrono::milliseconds(1)));
        return;
    }
    replyDue_ = false;
    sequencer_.timedOut(replyTimeout_);
    if (!running())
        emit settled();
}

void CommandSequencer::linkLost() {
    const bool wasRunning = running();
    replyDue_ = false;
    if (!wasRunning)
        return;
    startTimer_.stop();
    startPending_ = false;
    sequencer_.linkLost();
    if (!running())
        emit settled();
}

} // namespace talvorn
