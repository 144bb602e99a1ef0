#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace talvorn {

// The two configuration blocks as the module stores them, each sent and read in two
// parts. Data byte j of a part travels at report byte 3 + j in the write and comes back
// at reply byte 2 + j in the read.
namespace ConfigBlockLayout {
inline constexpr std::size_t kWriteData = 3; // report byte of data byte 0, written
inline constexpr std::size_t kReadData = 2;  // reply byte of data byte 0, read
inline constexpr std::size_t kReadPartSize = 48;

// Block 0, first part.
inline constexpr std::size_t kMarker = 0;
inline constexpr std::uint8_t kMarkerValue = 0x55;
inline constexpr std::size_t kIPAddr = 1;
inline constexpr std::size_t kGateWayAddr = 5;
inline constexpr std::size_t kSubMaskAddr = 9;
inline constexpr std::size_t kFlags = 13;
inline constexpr std::size_t kPortHigh = 14;
inline constexpr std::size_t kPortLow = 15;
// Bits of the flag byte; note the protected-folder bit comes before the all-files bit.
inline constexpr std::uint8_t kDHCPEnableBit = 0x01;
inline constexpr std::uint8_t kProtectedServerPasswordBit = 0x02;
inline constexpr std::uint8_t kAllServerPasswordBit = 0x04;

// Block 0, second part: written as filler only.
inline constexpr std::uint8_t kFiller = 0xFF;

// Block 1, first part. The device name's last byte is never sent: the module always
// gets a terminator in its place.
inline constexpr std::size_t kDeviceName = 0;
inline constexpr std::size_t kDeviceNameSent = 31;
inline constexpr std::size_t kDeviceNameRead = 32;
inline constexpr std::size_t kHTTPUserName = 32;
inline constexpr std::size_t kHTTPUserNameLength = 16;

// Block 1, second part. The read takes 16 password bytes, so its last four are the
// first four of the Ethernet name.
inline constexpr std::size_t kHTTPPassword = 0;
inline constexpr std::size_t kHTTPPasswordSent = 12;
inline constexpr std::size_t kHTTPPasswordRead = 16;
inline constexpr std::size_t kEthernetName = 12;
inline constexpr std::size_t kEthernetNameLength = 16;

// The longest text of each field that reaches the module whole, with a terminator after
// it, counted in bytes after conversion to 8-bit text. The device name gets its
// terminator from the write; the other fields need one within the bytes sent.
inline constexpr std::size_t kDeviceNameLongest = kDeviceNameSent;
inline constexpr std::size_t kHTTPPasswordLongest = kHTTPPasswordSent - 1;
inline constexpr std::size_t kHTTPUserNameLongest = kHTTPUserNameLength - 1;
inline constexpr std::size_t kEthernetNameLongest = kEthernetNameLength - 1;
} // namespace ConfigBlockLayout

// One block as the read collects it: the first part's data in bytes 0..47, the
// second part's in 48..95.
using ConfigBlockBuffer = std::array<std::uint8_t, 2 * ConfigBlockLayout::kReadPartSize>;

} // namespace talvorn
