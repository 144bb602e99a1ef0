/*
 * Reads the configuration from the module in four half-block requests and one MAC request. Each
 * first half is kept in block_. When the second half arrives, the whole block is unpacked into
 * record_ and passed to the callback, and block_ is then reused for block 1. UnpackConfigBlock
 * holds the byte layout, and MacAddressText formats the address for display.
 */
#include "config/ConfigRead.h"


#include <algorithm>

namespace talvorn {
namespace {

using namespace ConfigBlockLayout;

constexpr std::size_t kFirstPart = 0;
// The second half is stored right after the first in block_, making one contiguous block.
constexpr std::size_t kSecondPart = kReadPartSize;
constexpr std::size_t kMacReply = 2;
constexpr std::uint8_t kMacRead = 'R';

// These checks keep every copy below inside the report and the block buffer, at compile time.
static_assert(kReadData + kReadPartSize <= kReportSize);
static_assert(kFirstPart + kHTTPUserName + kHTTPUserNameLength <= kSecondPart);
static_assert(kSecondPart + kEthernetName + kEthernetNameLength <= ConfigBlockBuffer{}.size());
static_assert(kSecondPart + kHTTPPassword + kHTTPPasswordRead <= ConfigBlockBuffer{}.size());

// Copies exactly field.size() bytes. Callers shorten the record's span with first() so that only
// the bytes the block carries are taken.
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
        // Each flag is set when its bit is set in the single flag byte, whatever the other bits
        // hold.
        config.setFlag(ConfigFlag::DHCPEnable, flags & kDHCPEnableBit);
        config.setFlag(ConfigFlag::ProtectedServerPassword, flags & kProtectedServerPasswordBit);
        config.setFlag(ConfigFlag::AllServerPassword, flags & kAllServerPasswordBit);
        // The port arrives high byte first: 0x1F and 0x90 give 31 * 256 + 144 = 8080.
        config.setHttpPort(block[kPortHigh] * 256 + block[kPortLow]);
    } else if (blockNumber == 1) {
        // Only kDeviceNameRead bytes are taken, so the rest of the device name field keeps its
        // earlier contents.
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
        // The high nibble, then the low nibble, index the digit table: 0xA5 gives "A5".
        text += QLatin1Char(kDigits[mac[i] >> 4]);
        text += QLatin1Char(kDigits[mac[i] & 0x0F]);
    }
    return text;
}

ConfigReadConversation::ConfigReadConversation(const ServerConfig &record,
                                               BlockUnpacked blockUnpacked)
    : Conversation(kReadStart, IdentityLog::Add), record_(record),
      blockUnpacked_(std::move(blockUnpacked)) {}

void ConfigReadConversation::keepPart(const HidReport &reply, std::size_t at) {
    // Always copies a full kReadPartSize bytes, starting at data byte kReadData of the reply.
    std::copy_n(reply.begin() + kReadData, kReadPartSize, block_.begin() + at);
}

// The second half of a block is in: the whole block goes into the record.
void ConfigReadConversation::unpackBlock(const HidReport &reply, int blockNumber) {
    keepPart(reply, kSecondPart);
    UnpackConfigBlock(block_, blockNumber, record_);
    if (blockUnpacked_)
        blockUnpacked_(record_, blockNumber);
}

Answer ConfigReadConversation::ask(HidReport &transmit, std::uint8_t letter, std::uint8_t second,
                                   std::uint32_t nextState) {
    transmit[1] = letter;
    transmit[2] = second;
    moveTo(nextState);
    return Answer::send();
}

// Reply to the start report: block 0, first half.
Answer ConfigReadConversation::started(HidReport &transmit, Frontend &) {
    blockNumber_ = 0;
    return ask(transmit, kReadFirstPart, blockNumber_, kReadBlock0First);
}

// Each state handles the reply to the request sent when the state was entered, then sends the
// following request.
Answer ConfigReadConversation::next(const HidReport &reply, HidReport &transmit, Frontend &) {
    switch (state()) {
    case kReadBlock0First:
        keepPart(reply, kFirstPart);
        // The block number moves on once the second half of block 0 is asked for.
        return ask(transmit, kReadSecondPart, blockNumber_++, kReadBlock0Second);
    case kReadBlock0Second:
        unpackBlock(reply, 0);
        return ask(transmit, kReadFirstPart, blockNumber_, kReadBlock1First);
    case kReadBlock1First:
        keepPart(reply, kFirstPart);
        return ask(transmit, kReadSecondPart, blockNumber_, kReadBlock1Second);
    case kReadBlock1Second:
        unpackBlock(reply, 1);
        // After block 1 no block number is needed, so byte 2 carries kMacRead instead.
        return ask(transmit, kMacAddress, kMacRead, kReadDone);
    case kReadDone:
        // Six bytes from byte kMacReply; nothing further is sent after this.
        std::copy_n(reply.begin() + kMacReply, mac_.size(), mac_.begin());
        return Answer::done();
    default:
        return Answer::rest();
    }
}

} // namespace talvorn
