#pragma once

#include "device/HidReport.h"
#include "protocol/Frontend.h"
#include "protocol/ModuleSide.h"

#include <QString>

#include <cstdint>

namespace talvorn {

// The start report's letter, the first report of every conversation.
inline constexpr std::uint8_t kStart = 'S';

enum class IdentityLog { Add, ClearThenAdd, None };

// The module's answer to the start report, as far as the utility reads it.
struct IdentityReply {
    bool isWebServer = false;       // bytes 2..4 are 0, 1, 2
    std::uint32_t serialNumber = 0; // bytes 6..9, little-endian; a count, never negative
    QString appwareVersion;         // bytes 10.. up to the first zero, never past byte 64
};
IdentityReply parseIdentityReply(const HidReport &reply);

// The two identity lines of a module that passed the check, as `log` says.
void LogIdentity(const IdentityReply &identity, IdentityLog log, Frontend &frontend);

// The module's side of the start report: the identity reply of the module `traits` describe.
const ModuleSide &IdentityModuleSide();

} // namespace talvorn
