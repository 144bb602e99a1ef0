#include "config/ConfigRead.h"

#include "device/IdentityCheck.h"

#include <algorithm>

namespace talvorn {
namespace {

using namespace ConfigBlockLayout;

constexpr std::size_t kFirstPart = 0;
constexpr std::size_t kSecondPart = kReadPartSize;
constexpr std::size_t kMacReply = 2;
constexpr std::uint8_t kMacRead = 'R';

static_assert(kReadData + kReadPartSize <= kReportSize);
static_assert(kFirstPart + kHTTPUserName + kHTTPUserNameLength <= kSecondPart);
static_assert(kSecondPart + kEthernetName + kEthernetNameLength <= ConfigBlockBuffer{}.size());
static_assert(kSecondPart + kHTTPPassword + kHTTPPasswordRead <= ConfigBlockBuffer{}.size());

void keepPart(const Session &session, ConfigBlockBuffer &block, std::size_t at) {
    const auto data = session.receiveReport.begin() + kReadData;
    std::copy_n(data, kReadPartSize, block.begin() + at);
}

void copyFromBlock(const ConfigBlockBuffer &block, std::size_t at, std::span<std::uint8_t> field) {
    std::copy_n(block.begin() + at, field.size(), field.begin());
}

} // namespace

void UnpackConfigBlock(const ConfigBlockBuffer &block, int blockNumber, ServerConfig &config) {
    if (blockNumber == 0) {
        copyFromBlock(block, kIPAddr, config.address(ConfigAddress::IPAddr));
        copyFromBlock(block, kGateWayAddr, config.address(ConfigAddress::GateWayAddr));
        copyFromBlock(block, kSubMaskAddr, config.address(ConfigAddress::SubMaskAddr));
        const std::uint8_t flags = block[kFlags];
        config.setFlag(ConfigFlag::DHCPEnable, flags & kDHCPEnableBit);
        config.setFlag(ConfigFlag::ProtectedServerPassword, flags & kProtectedServerPasswordBit);
        config.setFlag(ConfigFlag::AllServerPassword, flags & kAllServerPasswordBit);
        config.setHttpPort(block[kPortHigh] * 256 + block[kPortLow]);
    } else if (blockNumber == 1) {
        copyFromBlock(block, kFirstPart + kDeviceName,
                      config.textBytes(ConfigText::DeviceName).first(kDeviceNameRead));
        copyFromBlock(block, kFirstPart + kHTTPUserName,
                      config.textBytes(ConfigText::HTTPUserName).first(kHTTPUserNameLength));
        copyFromBlock(block, kSecondPart + kHTTPPassword,
                      config.textBytes(ConfigText::HTTPPassword).first(kHTTPPasswordRead));
        // Where the write puts it, so a module that returns what it stored gives back
        // the name that was written.
        copyFromBlock(block, kSecondPart + kEthernetName,
                      config.textBytes(ConfigText::EthernetName).first(kEthernetNameLength));
    }
}

QString MacAddressText(std::span<const std::uint8_t, 6> mac) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString text;
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i)
            text += QLatin1Char('.');
        text += QLatin1Char(kDigits[mac[i] >> 4]);
        text += QLatin1Char(kDigits[mac[i] & 0x0F]);
    }
    return text;
}

void HandleConfigReadState(Session &session, ServerConfig &config, ConfigBlockBuffer &block) {
    switch (session.commsState) {
    case kReadStart:
        if (!CheckIdentity(session, IdentityLog::Add))
            return;
        session.blockNumber = 0;
        session.byteIndex = 0;
        session.send(kReadFirstPart, session.blockNumber);
        session.commsState = kReadBlock0First;
        return;
    case kReadBlock0First:
        keepPart(session, block, kFirstPart);
        session.send(kReadSecondPart, session.blockNumber);
        ++session.blockNumber;
        session.commsState = kReadBlock0Second;
        return;
    case kReadBlock0Second:
        keepPart(session, block, kSecondPart);
        UnpackConfigBlock(block, 0, config);
        session.send(kReadFirstPart, session.blockNumber);
        session.commsState = kReadBlock1First;
        return;
    case kReadBlock1First:
        keepPart(session, block, kFirstPart);
        session.send(kReadSecondPart, session.blockNumber);
        session.commsState = kReadBlock1Second;
        return;
    case kReadBlock1Second:
        keepPart(session, block, kSecondPart);
        UnpackConfigBlock(block, 1, config);
        session.frontend().showConfigRecord();
        session.send(kMacAddress, kMacRead);
        session.commsState = kReadDone;
        return;
    case kReadDone: {
        const std::span<const std::uint8_t, 6> mac(session.receiveReport.data() + kMacReply, 6);
        session.frontend().showMacAddress(MacAddressText(mac));
        // Idle before the box: a command clicked while it is open starts its own
        // conversation, which the closing box must not reset.
        session.commsState = kIdle;
        session.frontend().showInformation(QStringLiteral("Read Complete"));
        return;
    }
    default:
        return;
    }
}

} // namespace talvorn
