#pragma once

#include "config/ConfigBlockLayout.h"
#include "config/ServerConfig.h"
#include "protocol/Conversation.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace talvorn {

// Letters of the configuration read's reports.
enum ConfigReadLetter : std::uint8_t {
    kReadFirstPart = 'r',  // block number in byte 2
    kReadSecondPart = 'R', // block number in byte 2
    kMacAddress = 'M',     // byte 2 R
};

// States of the configuration read, each named for the reply it takes in. kReadStart
// checks the identity and asks for block 0; kReadDone takes the MAC address.
enum ConfigReadStates : std::uint32_t {
    kReadStart = 15,
    kReadBlock0First = 16,
    kReadBlock0Second = 17,
    kReadBlock1First = 18,
    kReadBlock1Second = 19,
    kReadDone = 20,
};

// The configuration read: both blocks, each in two halves, then the MAC address.
// Whatever the module sends becomes the record; nothing is checked. The record starts as
// the one given, so the bytes the read does not bring keep their values.
class ConfigReadConversation final : public Conversation {
  public:
    using MacAddress = std::array<std::uint8_t, 6>;

    // `blockUnpacked` sees the record each time a block has gone into it: block 0
    // (addresses, flags, port), then block 1 (names), before the MAC address is asked for.
    using BlockUnpacked = std::function<void(const ServerConfig &record, int blockNumber)>;
    explicit ConfigReadConversation(const ServerConfig &record, BlockUnpacked blockUnpacked = {});

    QString name() const override { return QStringLiteral("Read From TALVORN"); }

    // The result, complete once the conversation is done.
    const ServerConfig &record() const { return record_; }
    const MacAddress &macAddress() const { return mac_; }

  protected:
    Answer started(HidReport &transmit, Frontend &frontend) override;
    Answer next(const HidReport &reply, HidReport &transmit, Frontend &frontend) override;

  private:
    void keepPart(const HidReport &reply, std::size_t at);
    void unpackBlock(const HidReport &reply, int blockNumber);
    // Puts the request's two letters into the transmit report and moves to `nextState`.
    Answer ask(HidReport &transmit, std::uint8_t letter, std::uint8_t second,
               std::uint32_t nextState);

    ServerConfig record_;
    BlockUnpacked blockUnpacked_;
    ConfigBlockBuffer block_{};
    std::uint8_t blockNumber_ = 0;
    MacAddress mac_{};
};

// Stores block 0 (addresses, flags, port) or block 1 (names) into the record; any other
// block number does nothing. Bytes are copied raw; the reserved byte and bytes 16..31 of
// the user name and password keep their values.
void UnpackConfigBlock(const ConfigBlockBuffer &block, int blockNumber, ServerConfig &config);

// "0A.1B.2C.3D.4E.5F": upper-case hex pairs with a full stop between them.
QString MacAddressText(std::span<const std::uint8_t, 6> mac);

} // namespace talvorn
