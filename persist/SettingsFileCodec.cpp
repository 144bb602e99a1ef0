/*
 * Lays a 132-byte record behind a 36-byte header, and checks a file's bytes before copying its
 * record back. Integers are written and read byte by byte as little-endian, whatever the host's
 * byte order. DecodeSettingsFile checks the tag first, then the version, and only then copies.
 * SettingsFileVersion reads the version with no tag check, for reporting a file's shape.
 */
#include "persist/SettingsFileCodec.h"

#include <algorithm>

namespace talvorn {
namespace {

using namespace SettingsFileLayout;

void putInt32(std::span<std::uint8_t> out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

std::int32_t getInt32(std::span<const std::uint8_t> in) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t{in[i]} << (8 * i);
    // Modular since C++20, so the bytes FF FF FF FF give -1.
    return static_cast<std::int32_t>(bits);
}

// Compared as a zero-terminated byte string: exact letters, then the zero.
bool hasProductTag(std::span<const std::uint8_t> file) {
    // A file shorter than 23 bytes fails here, before subspan could read past its end.
    if (file.size() < kTagEnd)
        return false;
    const auto tag = file.subspan(kProductTag, kProductTagText.size());
    return std::equal(tag.begin(), tag.end(), kProductTagText.begin(),
                      [](std::uint8_t byte, char c) { return byte == std::uint8_t(c); }) &&
           file[kTagEnd - 1] == 0;
}

} // namespace

std::int32_t SettingsFileVersion(std::span<const std::uint8_t> file) {
    return file.size() >= kFormatVersion + 4 ? getInt32(file.subspan(kFormatVersion, 4)) : 0;
}

SettingsFileBytes EncodeSettingsFile(const SettingsRecordBytes &record) {
    // The zero fill supplies the tag's terminating zero and header bytes 23 to 35.
    SettingsFileBytes file{};
    putInt32(std::span(file).subspan(kFormatVersion, 4), kCurrentVersion);
    std::ranges::copy(kProductTagText, file.begin() + kProductTag);
    std::ranges::copy(record, file.begin() + kRecord);
    return file;
}

SettingsFileCheck DecodeSettingsFile(std::span<const std::uint8_t> file,
                                     SettingsRecordBytes &record) {
    if (!hasProductTag(file))
        return SettingsFileCheck::WrongTag;
    // Signed on purpose: versions 0 and below load like the current one.
    const std::int32_t version = getInt32(file.subspan(kFormatVersion, 4));
    if (version > kCurrentVersion)
        return SettingsFileCheck::LaterFormat;

    // A short record replaces only the bytes it has; anything past the record is ignored.
    if (file.size() > kRecord)
        std::ranges::copy(file.subspan(kRecord, std::min(file.size() - kRecord, kRecordSize)),
                          record.begin());
    // Only version 1 gets port 80 at record offset 128, even when a short file left the record's
    // old bytes there.
    if (version == kPortlessVersion)
        putInt32(std::span(record).subspan(kRecordHTTPPort, 4), kDefaultHTTPPort);
    return SettingsFileCheck::Accepted;
}

} // namespace talvorn
