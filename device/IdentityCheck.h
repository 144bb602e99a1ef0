#pragma once

#include "device/Session.h"

#include <QString>

#include <cstdint>

namespace talvorn {

enum class IdentityLog { Add, ClearThenAdd, None };

// The module's answer to the start report, as far as the utility reads it.
struct IdentityReply {
    bool isWebServer = false;   // bytes 2..4 are 0, 1, 2
    std::uint32_t serialNumber = 0; // bytes 6..9, little-endian; a count, never negative
    QString appwareVersion;     // bytes 10.. up to the first zero, never past byte 64
};
IdentityReply parseIdentityReply(const HidReport &reply);

// The first step of every conversation. On a wrong identity: the error box, state 0,
// false. Otherwise the two identity lines as `log` says, and true.
bool CheckIdentity(Session &session, IdentityLog log);

} // namespace talvorn
