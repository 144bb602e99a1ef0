#pragma once

#include "device/DeviceLink.h"
#include "device/Session.h"

#include <cstdint>

namespace talvorn {

// The opening of every command: connect when not connected (running module first,
// program mode refused, any other revision last), then the start report and the
// conversation's first state. False after an error box, with nothing sent.
bool StartConversation(DeviceLink &link, Session &session, std::uint32_t firstState);

} // namespace talvorn
