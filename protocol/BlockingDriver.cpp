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

ConversationOutcome BlockingDriver::run(std::shared_ptr<Conversation> conversation) {
    Frontend &frontend = sequencer_.frontend();
    reportsSent_ = 0;
    if (stop_ && stop_->load() != 0)
        return {ConversationFailure::Stopped, FailureMessage(ConversationFailure::Stopped),
                conversation->name() + QStringLiteral(": stopped before its start report")};
    if (std::optional<ConversationOutcome> refusal = ConnectAndCheck(link_, frontend))
        return *refusal;
    LockedModule locked = LockModule(bus_, link_.path(), {}, frontend);
    if (locked.refusal)
        return *locked.refusal;

    std::optional<ConversationOutcome> ended;
    const QString name = conversation->name();
    sequencer_.begin(
        std::move(conversation),
        [&ended](Conversation &, const ConversationOutcome &outcome) { ended = outcome; },
        std::move(locked.lock));

    using Clock = std::chrono::steady_clock;
    HidReport buffer{};
    while (!ended && sequencer_.running()) {
        const Clock::time_point deadline = Clock::now() + replyTimeout_;
        Sequencer::After after = Sequencer::After::ReplyDue;
        while (!ended) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                sequencer_.fail(ConversationFailure::NoReply,
                                QStringLiteral("%1: no reply to %2 within %3 s")
                                    .arg(name, sequencer_.stepText())
                                    .arg(replyTimeout_.count() / 1000.0));
                break;
            }
            const int count = link_.read(buffer, int(std::min(left, kReadSlice).count()));
            if (count < 0) {
                sequencer_.fail(ConversationFailure::LinkLost,
                                QStringLiteral("%1: the module was disconnected after %2")
                                    .arg(name, sequencer_.stepText()));
                break;
            }
            if (count == 0)
                continue;
            if (stop_ && stop_->load() != 0) {
                // The reply is in: nothing of the module's is left waiting.
                const QString where = sequencer_.stepText();
                sequencer_.fail(
                    ConversationFailure::Stopped,
                    QStringLiteral("%1: stopped after %2 and its reply").arg(name, where));
                break;
            }
            after = sequencer_.reply(buffer, count);
            break;
        }
        if (!ended && after == Sequencer::After::Idle)
            break; // at rest without a result
    }
    reportsSent_ = sequencer_.reportsSent();
    if (!ended) {
        sequencer_.abandon();
        return {};
    }
    return *ended;
}

} // namespace talvorn
