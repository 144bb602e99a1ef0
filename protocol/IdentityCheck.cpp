/*
 * Reads the module's answer to the start report into an IdentityReply and builds the same answer
 * for the simulated module from its traits. It also writes the two identity lines a passed
 * conversation logs. The parser and the simulated reply use the same byte places, so a simulated
 * module built with wrongIdentity fails the web-server check.
 */
#include "protocol/IdentityCheck.h"

#include "base/AnsiText.h"

#include <algorithm>

namespace talvorn {
namespace {
constexpr std::size_t kVersionOffset = 10;
}

IdentityReply parseIdentityReply(const HidReport &reply) {
    IdentityReply identity;
    // Byte 5 is not read.
    identity.isWebServer = reply[2] == 0 && reply[3] == 1 && reply[4] == 2;
    // Little-endian: bytes 6..9 holding 0x45, 0x23, 0x01, 0x00 give 0x00012345, the simulated
    // module's default.
    identity.serialNumber = std::uint32_t(reply[6]) | std::uint32_t(reply[7]) << 8 |
                            std::uint32_t(reply[8]) << 16 | std::uint32_t(reply[9]) << 24;
    // The length passed is what remains of the report after byte 10.
    identity.appwareVersion =
        fromAnsiZ(reply.data() + kVersionOffset, reply.size() - kVersionOffset);
    return identity;
}

const ModuleSide &IdentityModuleSide() {
    static const ModuleSide side{
        {kStart}, [](const HidReport &, ModuleMemory &, const ModuleTraits &traits) {
            HidReport reply{};
            reply[1] = kStart;
            reply[2] = 0;
            reply[3] = 1;
            // Any value other than 2 here makes isWebServer false on the utility's side.
            reply[4] = traits.wrongIdentity ? 3 : 2;
            for (int i = 0; i < 4; ++i)
                reply[6 + std::size_t(i)] =
                    static_cast<std::uint8_t>(traits.serialNumber >> (8 * i));
            const std::string &version = traits.appwareVersion;
            // A version longer than the room left is cut short. A shorter one is followed by the
            // zeros the reply was created with, which end the text.
            const std::size_t count = std::min(version.size(), reply.size() - kVersionOffset);
            std::copy_n(version.begin(), count, reply.begin() + kVersionOffset);
            return std::optional<HidReport>(reply);
        }};
    return side;
}

void LogIdentity(const IdentityReply &identity, IdentityLog log, Frontend &frontend) {
    // None logs nothing. ClearThenAdd empties the log first, and Add appends.
    if (log == IdentityLog::None)
        return;
    if (log == IdentityLog::ClearThenAdd)
        frontend.clearLog();
    frontend.addLogLine(QStringLiteral("Appware Version:") + identity.appwareVersion);
    frontend.addLogLine(QStringLiteral("Serial Number: ") + QString::number(identity.serialNumber));
}

} // namespace talvorn
