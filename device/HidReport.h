#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace talvorn {

// One HID report, both directions: byte 0 report ID, then 64 bytes the protocol above
// gives a meaning to (byte 1 is its letter).
inline constexpr std::size_t kReportSize = 65;
using HidReport = std::array<std::uint8_t, kReportSize>;

// Bytes as upper-case hex pairs separated by blanks.
std::string toHex(std::span<const std::uint8_t> bytes);

} // namespace talvorn
