#include "protocol/BlockingDriver.h"

#include "protocol/ConnectAndCheck.h"

#include <algorithm>
#include <optional>

namespace talvorn {
namespace {
// A read waits at most this long at a time, so a stop request is seen while the module
// is silent.
constexpr std::chrono::milliseconds kReadSlice{100};
} // namespace

BlockingDriver::BlockingDriver(HidBus &bus, Frontend &frontend,
                               std::chrono::milliseconds replyTimeout)
    : bus_(bus), link_(bus),
      sequencer_(frontend, [this](const HidReport &report) { link_.write(report); }),
      replyTimeout_(replyTimeout) {}

BlockingDriver::Ran<Conversation> BlockingDriver::run(std::unique_ptr<Conversation> conversation) {
    reportsSent_ = 0;
    Ran<Conversation> ran;
    Sequencer::Completion completion = [&ran](std::unique_ptr<Conversation> ended,
                                              const ConversationOutcome &outcome) {
        ran = {outcome, std::move(ended)};
    };
    std::optional<ConversationOutcome> refusal;
    if (stop_ && stop_->load() != 0)
        refusal = ConversationOutcome{
            ConversationFailure::Stopped, FailureMessage(ConversationFailure::Stopped),
            conversation->name() + QStringLiteral(": stopped before its start report")};
    if (!refusal)
        refusal = ConnectAndCheck(link_);
    LockedModule locked;
    if (!refusal) {
        locked = LockModule(bus_, link_.path(), {});
        refusal = std::move(locked.refusal);
    }
    if (refusal) {
        sequencer_.refuse(std::move(conversation), std::move(completion), *refusal);
        return ran;
    }

    sequencer_.begin(std::move(conversation), std::move(completion), std::move(locked.lock));
    using Clock = std::chrono::steady_clock;
    HidReport buffer{};
    while (sequencer_.running()) {
        const Clock::time_point deadline = Clock::now() + replyTimeout_;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                sequencer_.timedOut(replyTimeout_);
                break;
            }
            const int count = link_.read(buffer, int(std::min(left, kReadSlice).count()));
            if (count < 0) {
                sequencer_.linkLost();
                break;
            }
            if (count == 0) {
                // A stop does not wait out a silent module's time-out.
                if (stop_ && stop_->load() != 0) {
                    sequencer_.stoppedWaiting();
                    break;
                }
                continue;
            }
            if (stop_ && stop_->load() != 0) {
                sequencer_.stopped();
                break;
            }
            sequencer_.reply(buffer, count);
            break;
        }
    }
    reportsSent_ = sequencer_.reportsSent();
    sequencer_.endResting();
    return ran;
}

} // namespace talvorn
