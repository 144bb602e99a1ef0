#include "config/ConfigWrite.h"

#include "config/ConfigBlockLayout.h"
#include "device/IdentityCheck.h"

#include <algorithm>

namespace talvorn {
namespace {

using namespace ConfigBlockLayout;

static_assert(kWriteData + kHTTPUserName + kHTTPUserNameLength <= kReportSize);
static_assert(kWriteData + kEthernetName + kEthernetNameLength <= kReportSize);

// Copies bytes into the transmit report at data byte `at` of the part being written.
void putData(HidReport &report, std::size_t at, std::span<const std::uint8_t> bytes) {
    std::ranges::copy(bytes, report.begin() + kWriteData + at);
}

std::uint8_t flagByte(const ServerConfig &config) {
    std::uint8_t flags = 0;
    if (config.flag(ConfigFlag::DHCPEnable))
        flags |= kDHCPEnableBit;
    if (config.flag(ConfigFlag::ProtectedServerPassword))
        flags |= kProtectedServerPasswordBit;
    if (config.flag(ConfigFlag::AllServerPassword))
        flags |= kAllServerPasswordBit;
    return flags;
}

void sendBlock0FirstPart(Session &session, const ServerConfig &config) {
    HidReport &report = session.transmitReport;
    const auto port = static_cast<std::uint32_t>(config.httpPort());
    report[kWriteData + kMarker] = kMarkerValue;
    putData(report, kIPAddr, config.address(ConfigAddress::IPAddr));
    putData(report, kGateWayAddr, config.address(ConfigAddress::GateWayAddr));
    putData(report, kSubMaskAddr, config.address(ConfigAddress::SubMaskAddr));
    report[kWriteData + kFlags] = flagByte(config);
    // High byte first on the wire, unlike the record.
    report[kWriteData + kPortHigh] = static_cast<std::uint8_t>(port >> 8);
    report[kWriteData + kPortLow] = static_cast<std::uint8_t>(port);
    session.send(kBlockFirstPart, session.blockNumber);
}

void sendBlock0SecondPart(Session &session) {
    HidReport &report = session.transmitReport;
    std::fill(report.begin() + kWriteData, report.end(), kFiller);
    session.send(kBlockSecondPart, session.blockNumber);
}

void sendBlock1FirstPart(Session &session, const ServerConfig &config) {
    HidReport &report = session.transmitReport;
    putData(report, kDeviceName, config.textBytes(ConfigText::DeviceName).first(kDeviceNameSent));
    report[kWriteData + kDeviceName + kDeviceNameSent] = 0;
    putData(report, kHTTPUserName,
            config.textBytes(ConfigText::HTTPUserName).first(kHTTPUserNameLength));
    session.send(kBlockFirstPart, session.blockNumber);
}

void sendBlock1SecondPart(Session &session, const ServerConfig &config) {
    HidReport &report = session.transmitReport;
    putData(report, kHTTPPassword,
            config.textBytes(ConfigText::HTTPPassword).first(kHTTPPasswordSent));
    putData(report, kEthernetName,
            config.textBytes(ConfigText::EthernetName).first(kEthernetNameLength));
    session.send(kBlockSecondPart, session.blockNumber);
}

} // namespace

void HandleConfigWriteState(Session &session, const ServerConfig &config) {
    switch (session.commsState) {
    case kWriteStart:
        if (!CheckIdentity(session, IdentityLog::Add))
            return;
        session.blockNumber = 0;
        session.byteIndex = 0;
        session.send(kBeginWrite);
        session.commsState = kWriteBlock0First;
        return;
    case kWriteBlock0First:
        sendBlock0FirstPart(session, config);
        session.commsState = kWriteBlock0Second;
        return;
    case kWriteBlock0Second:
        sendBlock0SecondPart(session);
        session.blockNumber = 1;
        session.byteIndex = 0;
        session.commsState = kWriteBlock1First;
        return;
    case kWriteBlock1First:
        sendBlock1FirstPart(session, config);
        session.commsState = kWriteBlock1Second;
        return;
    case kWriteBlock1Second:
        sendBlock1SecondPart(session, config);
        ++session.blockNumber;
        ++session.byteIndex;
        session.commsState = kWriteEnd;
        return;
    case kWriteEnd:
        session.send(kEndWrite);
        session.commsState = kWriteDone;
        // Logged once the end report is out, before the module has answered it.
        session.frontend().addLogLine(QStringLiteral("Data downloaded"));
        return;
    case kWriteDone:
        // Idle before the box: a command clicked while it is open starts its own
        // conversation, which the closing box must not reset.
        session.commsState = kIdle;
        session.frontend().showInformation(QStringLiteral("Download Complete"));
        return;
    default:
        return;
    }
}

} // namespace talvorn
