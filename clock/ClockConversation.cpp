/*
 * Runs the module's clock exchange: each conversation's started() fills one report and moves to
 * kClockReply, where the shared next() takes the module's reply.
 */
#include "clock/ClockConversation.h"

#include "clock/SetTimeReport.h"

namespace talvorn {

QString NoClockMessage() {
    return QStringLiteral("This appware does not support\nthe real time clock.");
}

Answer ClockConversation::next(const HidReport &reply, HidReport &, Frontend &) {
    // A reply in any other state leaves the conversation resting, unchanged.
    if (state() != kClockReply)
        return Answer::rest();
    switch (reply[1]) {
    case kClock:
        moduleTime_ = ModuleTimeFromReply(reply);
        // moduleTime_ is set only here, so it stays empty after E or an ignored letter.
        return Answer::done();
    case kNoClock:
        return Answer::rest(ConversationFailure::Refused, NoClockMessage());
    default:
        return Answer::rest();
    }
}

ClockSetConversation::ClockSetConversation(std::function<QDateTime()> chosenClock)
    : ClockConversation(kClockSetStart, IdentityLog::ClearThenAdd),
      chosenClock_(std::move(chosenClock)) {}

// The button refuses a year the module cannot hold; the clock may have moved on since.
Answer ClockSetConversation::started(HidReport &transmit, Frontend &) {
    const QDateTime clock = chosenClock_();
    // On a bad year moveTo is skipped, so the conversation never waits in kClockReply.
    if (!FillSetTimeReport(transmit, clock))
        return Answer::failed(ConversationFailure::Refused,
                              ClockYearOutOfRangeText(clock.date().year()));
    moveTo(kClockReply);
    return Answer::send();
}

ClockReadConversation::ClockReadConversation()
    : ClockConversation(kClockReadStart, IdentityLog::None) {}

Answer ClockReadConversation::started(HidReport &transmit, Frontend &) {
    // Only bytes 1 and 2 are set; the read carries no time fields.
    transmit[1] = kClock;
    transmit[2] = kClockRead;
    moveTo(kClockReply);
    return Answer::send();
}

} // namespace talvorn
