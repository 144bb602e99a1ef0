#pragma once

#include "device/HidReport.h"

#include <QDateTime>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace talvorn {

// What a module keeps from one power-up to the next, as the simulated module holds it:
// the configuration blocks as received, where its clock stands against the host's, and
// the last image it received.
struct ModuleMemory {
    static constexpr std::size_t kBlockPartSize = 62; // report bytes 3..64
    using BlockPart = std::array<std::uint8_t, kBlockPartSize>;

    std::array<std::array<BlockPart, 2>, 2> blocks{};
    qint64 clockOffsetMs = 0;
    std::vector<std::uint8_t> image;
    bool imageComplete = false;

    friend bool operator==(const ModuleMemory &, const ModuleMemory &) = default;
};

// Who the simulated module is and how its appware behaves, beside its memory.
struct ModuleTraits {
    using MacAddress = std::array<std::uint8_t, 6>;

    std::uint32_t serialNumber = 0x00012345;
    std::string appwareVersion = "Web Server 1.0 (simulated)";
    bool wrongIdentity = false; // identity bytes 0, 1, 3 instead of 0, 1, 2
    MacAddress mac{0x02, 0x00, 0x00, 0x12, 0x34, 0x56};
    bool hasClock = true;
    // Keeps the IP address's last octet changed from what a write sends.
    bool keepsDifferent = false;
    std::function<QDateTime()> hostClock = [] { return QDateTime::currentDateTime(); };
};

// The module's side of one conversation: the letters (request byte 1) it answers and how.
// Declared beside the utility's side of the same exchange, so the two are read together.
struct ModuleSide {
    std::vector<std::uint8_t> letters;
    // The reply to `request`, with `memory` changed as the module would change it; none
    // when the module keeps silent.
    std::optional<HidReport> (*answer)(const HidReport &request, ModuleMemory &memory,
                                       const ModuleTraits &traits) = nullptr;

    bool answers(std::uint8_t letter) const {
        for (const std::uint8_t own : letters)
            if (own == letter)
                return true;
        return false;
    }
};

} // namespace talvorn
