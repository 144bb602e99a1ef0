#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvorn::test {

// The largest image the module takes, with bytes that differ from chunk to chunk, so a
// chunk sent twice, lost or shifted shows in a byte-for-byte comparison.
inline constexpr int kLargestImageSize = 131000;

inline std::vector<std::uint8_t> usbTestImage(int size = kLargestImageSize) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[std::size_t(i)] = static_cast<std::uint8_t>(i * 7 + i / 256 + 1);
    return bytes;
}

} // namespace talvorn::test
