#include "clock/ClockConversation.h"

#include "clock/ModuleTime.h"
#include "clock/SetTimeReport.h"
#include "device/IdentityCheck.h"

namespace talvorn {

QString NoClockMessage() {
    return QStringLiteral("This appware does not support\nthe real time clock.");
}

namespace {

void HandleClockReply(Session &session) {
    switch (session.receiveReport[1]) {
    case kClock:
        // Idle before the box opens: the box is modal and whatever runs while it is
        // open must not be undone when it closes.
        session.commsState = kIdle;
        ShowModuleTime(session);
        break;
    case kNoClock:
        // The state stays: a later T reply is still taken as the module's time.
        session.frontend().showError(NoClockMessage());
        break;
    default:
        break;
    }
}

// The button refuses a year the module cannot hold; the clock may have moved on since.
void SendChosenClock(Session &session, const std::function<QDateTime()> &chosenClock) {
    const QDateTime clock = chosenClock();
    if (!SendSetTimeReport(session, clock)) {
        session.commsState = kIdle;
        session.frontend().showError(ClockYearOutOfRangeText(clock.date().year()));
        return;
    }
    session.commsState = kClockReply;
}

} // namespace

void HandleClockState(Session &session, const std::function<QDateTime()> &chosenClock) {
    switch (session.commsState) {
    case kClockSetStart:
        if (!CheckIdentity(session, IdentityLog::ClearThenAdd))
            return;
        SendChosenClock(session, chosenClock);
        break;
    case kClockReadStart:
        if (!CheckIdentity(session, IdentityLog::None))
            return;
        session.send(kClock, kClockRead);
        session.commsState = kClockReply;
        break;
    case kClockReply:
        HandleClockReply(session);
        break;
    default:
        break;
    }
}

} // namespace talvorn
