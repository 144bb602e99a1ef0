#include "protocol/IdentityCheck.h"

#include "base/AnsiText.h"

namespace talvorn {
namespace {
constexpr std::size_t kVersionOffset = 10;
}

IdentityReply parseIdentityReply(const HidReport &reply) {
    IdentityReply identity;
    identity.isWebServer = reply[2] == 0 && reply[3] == 1 && reply[4] == 2;
    identity.serialNumber = std::uint32_t(reply[6]) | std::uint32_t(reply[7]) << 8 |
                            std::uint32_t(reply[8]) << 16 | std::uint32_t(reply[9]) << 24;
    identity.appwareVersion =
        fromAnsiZ(reply.data() + kVersionOffset, reply.size() - kVersionOffset);
    return identity;
}

void LogIdentity(const IdentityReply &identity, IdentityLog log, Frontend &frontend) {
    if (log == IdentityLog::None)
        return;
    if (log == IdentityLog::ClearThenAdd)
        frontend.clearLog();
    frontend.addLogLine(QStringLiteral("Appware Version:") + identity.appwareVersion);
    frontend.addLogLine(QStringLiteral("Serial Number: ") + QString::number(identity.serialNumber));
}

} // namespace talvorn
