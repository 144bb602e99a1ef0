/*
 * Simulates the module's half of the configuration write and read over a ModuleMemory of two
 * blocks, each split into two parts. The write side copies each block part it receives into
 * memory. The read side returns the stored parts and the MAC address, so a read after a write
 * gives back what was written unless the traits say the module keeps something different.
 */
#include "config/ConfigModuleSide.h"

#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"

#include <algorithm>
#include <string_view>

namespace talvorn {
namespace {

// The IP address's last octet: block 0, first part, data byte 4.
constexpr std::size_t kKeptDifferentByte = 4;
constexpr std::size_t kPartData = 3;  // where a block part's bytes start in a write report
constexpr std::size_t kReplyData = 2; // where the module puts what it is asked for

// Replies carry only the request's letter in byte 1, and every other byte is zero.
HidReport echo(const HidReport &request) {
    HidReport reply{};
    reply[1] = request[1];
    return reply;
}

// Only part reports for blocks 0 and 1 are stored. Begin and end reports and higher block numbers
// are just echoed.
std::optional<HidReport> answerWrite(const HidReport &request, ModuleMemory &memory,
                                     const ModuleTraits &traits) {
    const std::uint8_t block = request[2];
    if ((request[1] == kBlockFirstPart || request[1] == kBlockSecondPart) && block < 2) {
        const bool first = request[1] == kBlockFirstPart;
        auto &part = memory.blocks[block][first ? 0 : 1];
        std::copy(request.begin() + kPartData, request.end(), part.begin());
        // Flipping the low bit turns an octet of 50 into 51, so a read-back no longer matches the
        // write.
        if (traits.keepsDifferent && block == 0 && first)
            part[kKeptDifferentByte] ^= 0x01;
    }
    return echo(request);
}

std::optional<HidReport> answerRead(const HidReport &request, ModuleMemory &memory,
                                    const ModuleTraits &traits) {
    HidReport reply = echo(request);
    const std::uint8_t block = request[2];
    if (request[1] == kMacAddress) {
        std::copy(traits.mac.begin(), traits.mac.end(), reply.begin() + kReplyData);
    } else if (block < 2) {
        // Any letter but kReadFirstPart reads the second part. With block 2 or more, the reply
        // holds only the letter.
        const auto &part = memory.blocks[block][request[1] == kReadFirstPart ? 0 : 1];
        std::copy(part.begin(), part.end(), reply.begin() + kReplyData);
    }
    return reply;
}

} // namespace

const ModuleSide &ConfigWriteModuleSide() {
    static const ModuleSide side{{kBeginWrite, kBlockFirstPart, kBlockSecondPart, kEndWrite},
                                 answerWrite};
    return side;
}

const ModuleSide &ConfigReadModuleSide() {
    static const ModuleSide side{{kReadFirstPart, kReadSecondPart, kMacAddress}, answerRead};
    return side;
}

void LoadFactoryConfiguration(ModuleMemory &memory) {
    using BlockPart = ModuleMemory::BlockPart;
    // Copies the characters without a terminator; the zero-filled parts supply it.
    auto put = [](BlockPart &part, std::size_t at, std::string_view text) {
        std::copy(text.begin(), text.end(), part.begin() + static_cast<std::ptrdiff_t>(at));
    };
    BlockPart network{0x55, 192, 168, 1, 50, 192, 168, 1, 1, 255, 255, 255, 0, 0x00, 0, 80};
    BlockPart filler;
    filler.fill(0xFF);
    BlockPart names{}; // device name (31 bytes and a zero), then 16 bytes of user name
    put(names, 0, "TALVORN-SIM");
    put(names, 32, "admin");
    BlockPart secrets{}; // 12 bytes of password, then 16 bytes of Ethernet name
    put(secrets, 0, "talvorn");
    put(secrets, 12, "TALVORNSIM");
    memory.blocks = {{{network, filler}, {names, secrets}}};
}

} // namespace talvorn
