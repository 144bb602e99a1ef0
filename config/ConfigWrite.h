#pragma once

#include "config/ServerConfig.h"
#include "device/Session.h"

#include <cstdint>

namespace talvorn {

// States of the configuration write, each named for what it sends. kWriteStart (7)
// checks the identity and sends the begin-write report; kWriteDone (13) ends it.
enum ConfigWriteStates : std::uint32_t {
    kWriteBlock0First = 8,
    kWriteBlock0Second = 9,
    kWriteBlock1First = 10,
    kWriteBlock1Second = 11,
    kWriteEnd = 12,
};

constexpr bool IsConfigWriteState(std::uint32_t state) {
    return state >= kWriteStart && state <= kWriteDone;
}

// One reply of the configuration write (states 7..13): sends the record's next report
// and moves the state on. Replies after the identity reply are not examined. The record
// is only read.
void HandleConfigWriteState(Session &session, const ServerConfig &config);

} // namespace talvorn
