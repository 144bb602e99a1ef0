/*
 * Reads the module's answer to the start report, decides whether the conversation may go on, and
 * logs version and serial as asked.
 */
#include "device/IdentityCheck.h"

#include "base/AnsiText.h"

namespace talvorn {
namespace {
constexpr std::size_t kVersionOffset = 10;
}

IdentityReply parseIdentityReply(const HidReport &reply) {
    IdentityReply identity;
    // Bytes 2..4 must be exactly 0, 1, 2; anything else is refused.
    identity.isWebServer = reply[2] == 0 && reply[3] == 1 && reply[4] == 2;
    // Little-endian: bytes 01 02 00 00 give 513.
    identity.serialNumber = std::uint32_t(reply[6]) | std::uint32_t(reply[7]) << 8 |
                            std::uint32_t(reply[8]) << 16 | std::uint32_t(reply[9]) << 24;
    identity.appwareVersion =
        fromAnsiZ(reply.data() + kVersionOffset, reply.size() - kVersionOffset);
    return identity;
}

bool CheckIdentity(Session &session, IdentityLog log) {
    const IdentityReply identity = parseIdentityReply(session.receiveReport);
    Frontend &frontend = session.frontend();
    if (!identity.isWebServer) {
        // State first: the box is modal and the next report must find the sequencer idle.
        session.commsState = kIdle;
        frontend.showError(QStringLiteral("Application is not a ") +
                           QStringLiteral("TALVORN Web Server"));
        return false;
    }
    // None only checks; Add appends to the log without clearing it.
    if (log == IdentityLog::None)
        return true;
    if (log == IdentityLog::ClearThenAdd)
        frontend.clearLog();
    frontend.addLogLine(QStringLiteral("Appware Version:") + identity.appwareVersion);
    frontend.addLogLine(QStringLiteral("Serial Number: ") +
                        QString::number(identity.serialNumber));
    return true;
}

} // namespace talvorn
