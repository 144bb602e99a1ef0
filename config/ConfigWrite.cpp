/*
 * Sends the record to the module as a begin-write report, the two parts of block 0, the two parts
 * of block 1 and an end-write report, one report per reply. The replies' contents are never read:
 * next only advances through the states. The put helpers lay the record's bytes into the transmit
 * report at offsets from ConfigBlockLayout.
 */
#include "config/ConfigWrite.h"

#include "config/ConfigBlockLayout.h"

#include <algorithm>

namespace talvorn {
namespace {

using namespace ConfigBlockLayout;

// Compile-time checks that the block 1 fields placed last end inside the report.
static_assert(kWriteData + kHTTPUserName + kHTTPUserNameLength <= kReportSize);
static_assert(kWriteData + kEthernetName + kEthernetNameLength <= kReportSize);

// Copies bytes into the transmit report at data byte `at` of the part being written.
void putData(HidReport &report, std::size_t at, std::span<const std::uint8_t> bytes) {
    // Offsets are relative to kWriteData, where a part's data begins in the report.
    std::ranges::copy(bytes, report.begin() + kWriteData + at);
}

// Builds the flag byte from the three record flags; the bits of clear flags stay zero.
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

void putLetters(HidReport &report, std::uint8_t letter, std::uint8_t blockNumber) {
    report[1] = letter;
    report[2] = blockNumber;
}

void putBlock0FirstPart(HidReport &report, const ServerConfig &config, std::uint8_t blockNumber) {
    const auto port = static_cast<std::uint32_t>(config.httpPort());
    report[kWriteData + kMarker] = kMarkerValue;
    putData(report, kIPAddr, config.address(ConfigAddress::IPAddr));
    putData(report, kGateWayAddr, config.address(ConfigAddress::GateWayAddr));
    putData(report, kSubMaskAddr, config.address(ConfigAddress::SubMaskAddr));
    report[kWriteData + kFlags] = flagByte(config);
    // High byte first on the wire, unlike the record.
    report[kWriteData + kPortHigh] = static_cast<std::uint8_t>(port >> 8);
    // The cast keeps the low eight bits: 8080 puts 0x1F in the high byte and 0x90 here.
    report[kWriteData + kPortLow] = static_cast<std::uint8_t>(port);
    putLetters(report, kBlockFirstPart, blockNumber);
}

void putBlock0SecondPart(HidReport &report, std::uint8_t blockNumber) {
    // The second part of block 0 carries no record data: every data byte is kFiller.
    std::fill(report.begin() + kWriteData, report.end(), kFiller);
    putLetters(report, kBlockSecondPart, blockNumber);
}

void putBlock1FirstPart(HidReport &report, const ServerConfig &config, std::uint8_t blockNumber) {
    putData(report, kDeviceName, config.textBytes(ConfigText::DeviceName).first(kDeviceNameSent));
    // The byte after the sent device name bytes is forced to zero, so the module gets a terminator
    // even when the name fills its field.
    report[kWriteData + kDeviceName + kDeviceNameSent] = 0;
    putData(report, kHTTPUserName,
            config.textBytes(ConfigText::HTTPUserName).first(kHTTPUserNameLength));
    putLetters(report, kBlockFirstPart, blockNumber);
}

void putBlock1SecondPart(HidReport &report, const ServerConfig &config, std::uint8_t blockNumber) {
    // Only kHTTPPasswordSent bytes of the password field are sent.
    putData(report, kHTTPPassword,
            config.textBytes(ConfigText::HTTPPassword).first(kHTTPPasswordSent));
    putData(report, kEthernetName,
            config.textBytes(ConfigText::EthernetName).first(kEthernetNameLength));
    putLetters(report, kBlockSecondPart, blockNumber);
}

} // namespace

ConfigWriteConversation::ConfigWriteConversation(const ServerConfig &record)
    : Conversation(kWriteStart, IdentityLog::Add), record_(record) {}

// Reply to the start report: the begin-write report, whose byte 2 keeps what was there.
Answer ConfigWriteConversation::started(HidReport &transmit, Frontend &) {
    // Reset so that a restarted write numbers its blocks from 0.
    blockNumber_ = 0;
    transmit[1] = kBeginWrite;
    moveTo(kWriteBlock0First);
    return Answer::send();
}

// blockNumber_ is 0 for both block 0 parts and 1 for both block 1 parts. The increment after block
// 1 is never sent, because the end report sets only byte 1.
Answer ConfigWriteConversation::next(const HidReport &, HidReport &transmit, Frontend &) {
    switch (state()) {
    case kWriteBlock0First:
        putBlock0FirstPart(transmit, record_, blockNumber_);
        moveTo(kWriteBlock0Second);
        return Answer::send();
    case kWriteBlock0Second:
        putBlock0SecondPart(transmit, blockNumber_);
        blockNumber_ = 1;
        moveTo(kWriteBlock1First);
        return Answer::send();
    case kWriteBlock1First:
        putBlock1FirstPart(transmit, record_, blockNumber_);
        moveTo(kWriteBlock1Second);
        return Answer::send();
    case kWriteBlock1Second:
        putBlock1SecondPart(transmit, record_, blockNumber_);
        ++blockNumber_;
        moveTo(kWriteEnd);
        return Answer::send();
    case kWriteEnd:
        transmit[1] = kEndWrite;
        moveTo(kWriteDone);
        // Logged once the end report is out, before the module has answered it.
        return Answer::send(QStringLiteral("Data downloaded"));
    case kWriteDone:
        // Reached with the module's answer to the end report, which ends the write.
        return Answer::done();
    default:
        return Answer::rest();
    }
}

} // namespace talvorn
