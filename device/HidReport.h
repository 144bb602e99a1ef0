#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace talvorn {

// One HID report, both directions: byte 0 report ID, byte 1 command or reply letter,
// bytes 2..64 data.
inline constexpr std::size_t kReportSize = 65;
using HidReport = std::array<std::uint8_t, kReportSize>;

// Command letters of the module protocol.
enum Letter : std::uint8_t {
    kStart = 'S',
    kWebImage = 'w',
    kBeginWrite = 'E',
    kBlockFirstPart = 'd',
    kBlockSecondPart = 'D',
    kEndWrite = 'Z',
    kReadFirstPart = 'r',
    kReadSecondPart = 'R',
    kMacAddress = 'M',
    kClock = 'T',
    kNoClock = 'E',
};

// Bytes as upper-case hex pairs separated by blanks.
std::string toHex(std::span<const std::uint8_t> bytes);

} // namespace talvorn
