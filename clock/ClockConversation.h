#pragma once

#include "device/Session.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace talvorn {

// Shown when the module answers the clock command with E.
QString NoClockMessage();

// The sequencer states of the clock conversations, for one report received:
// 40 (set): identity check, log cleared and identity lines, set-time report from
//     `chosenClock`, then 42 (a year the module cannot hold: error box, idle, nothing
//     sent);
// 41 (read): identity check without log lines, read-time report, then 42;
// 42 (reply): T shows the module's time and returns to idle; E shows the no-clock
//     error and stays; any other letter is ignored.
// Any other state: nothing. `chosenClock` is asked only when the set-time report is built.
void HandleClockState(Session &session, const std::function<QDateTime()> &chosenClock);

} // namespace talvorn
