#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace talvorn::test {

// The largest image the module takes, with bytes that differ from chunk to chunk, so a
// chunk sent twice, lost or shifted shows in a byte-for-byte comparison. It is a page image
// of one file (docs/image-format.md), so talvorn-cli's download --image takes it as it is.
inline constexpr int kLargestImageSize = 131000;

inline std::vector<std::uint8_t> usbTestImage(int size = kLargestImageSize) {
    constexpr std::string_view name = "pattern.bin";
    constexpr int headerSize = 16;
    const int dataOffset = headerSize + 10 + int(name.size());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[std::size_t(i)] = static_cast<std::uint8_t>(i * 7 + i / 256 + 1);
    std::size_t at = 0;
    const auto put = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    for (const char c : std::string_view("TVPG"))
        bytes[at++] = static_cast<std::uint8_t>(c);
    put(1, 2);                   // version
    put(0, 2);                   // reserved
    put(1, 4);                   // one file
    put(std::uint32_t(size), 4); // the image's size
    put(std::uint32_t(name.size()), 2);
    for (const char c : name)
        bytes[at++] = static_cast<std::uint8_t>(c);
    put(std::uint32_t(dataOffset), 4);
    put(std::uint32_t(size - dataOffset), 4);
    return bytes;
}

} // namespace talvorn::test
