#pragma once

#include "device/DeviceLink.h"
#include "device/Session.h"

#include <cstdint>

namespace talvorn {

// The check every command makes before its first report: connect when not connected
// (running module first, program mode refused, any other revision last). False after an
// error box. A module in program mode is never kept open, so every command searches
// again and sends it nothing.
bool ConnectAndCheck(DeviceLink &link, Frontend &frontend);

// ConnectAndCheck, then the start report and the conversation's first state. False after
// an error box, with nothing sent.
bool StartConversation(DeviceLink &link, Session &session, std::uint32_t firstState);

} // namespace talvorn
