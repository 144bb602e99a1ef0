#pragma once

#include "protocol/ModuleSide.h"

namespace talvorn {

// The module's side of both clock conversations: a set-time report moves its clock (an
// impossible date or time is ignored), and either is answered with the clock as it then
// stands; an appware without a clock answers with its no-clock letter.
const ModuleSide &ClockModuleSide();

} // namespace talvorn
