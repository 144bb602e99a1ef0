#pragma once

#include "config/ServerConfig.h"
#include "protocol/Conversation.h"

#include <cstdint>

namespace talvorn {

// Letters of the configuration write's reports.
enum ConfigWriteLetter : std::uint8_t {
    kBeginWrite = 'E',
    kBlockFirstPart = 'd',  // block number in byte 2
    kBlockSecondPart = 'D', // block number in byte 2
    kEndWrite = 'Z',
};

// States of the configuration write, each named for what it sends. kWriteStart checks the
// identity and sends the begin-write report; kWriteDone ends it.
enum ConfigWriteStates : std::uint32_t {
    kWriteStart = 7,
    kWriteBlock0First = 8,
    kWriteBlock0Second = 9,
    kWriteBlock1First = 10,
    kWriteBlock1Second = 11,
    kWriteEnd = 12,
    kWriteDone = 13,
};

// The configuration write: the begin report, both blocks in two parts each, the end
// report. Replies after the identity reply are not examined.
class ConfigWriteConversation final : public Conversation {
  public:
    explicit ConfigWriteConversation(const ServerConfig &record);

    QString name() const override { return QStringLiteral("Write To TALVORN"); }
    const ServerConfig &record() const { return record_; }

  protected:
    Answer started(HidReport &transmit, Frontend &frontend) override;
    Answer next(const HidReport &reply, HidReport &transmit, Frontend &frontend) override;

  private:
    const ServerConfig record_;
    std::uint8_t blockNumber_ = 0;
};

} // namespace talvorn
