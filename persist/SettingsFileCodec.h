#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace talvorn {

// A data file: a 36-byte header, then the 132-byte configuration record exactly as it
// lies in memory. Integers are little-endian. Kept free of Qt so the loader's rules can
// be fuzzed on their own.
namespace SettingsFileLayout {
inline constexpr std::size_t kFormatVersion = 0; // signed 32-bit
inline constexpr std::size_t kProductTag = 4;
inline constexpr std::size_t kProductTagSize = 32; // bytes past the tag's zero are unused
inline constexpr std::size_t kHeaderSize = 36;
inline constexpr std::size_t kRecord = kHeaderSize;
inline constexpr std::size_t kRecordSize = 132;
inline constexpr std::size_t kFileSize = kHeaderSize + kRecordSize; // 168
// Where the record keeps its HTTP port (signed 32-bit), reset when loading version 1.
inline constexpr std::size_t kRecordHTTPPort = 128;

inline constexpr std::int32_t kCurrentVersion = 2;
inline constexpr std::int32_t kPortlessVersion = 1; // its port field is not trusted
inline constexpr std::int32_t kDefaultHTTPPort = 80;
inline constexpr std::string_view kProductTagText = "TALVORN Web Server";
// The tag and its zero: a file shorter than this cannot carry a valid tag.
inline constexpr std::size_t kTagEnd = kProductTag + kProductTagText.size() + 1; // 23
} // namespace SettingsFileLayout

using SettingsRecordBytes = std::array<std::uint8_t, SettingsFileLayout::kRecordSize>;
using SettingsFileBytes = std::array<std::uint8_t, SettingsFileLayout::kFileSize>;

// What the loader made of a file's bytes, in the order its checks run.
enum class SettingsFileCheck {
    Accepted,   // the record now holds what the file carried
    WrongTag,   // product tag missing, in other letter case, or not followed by its zero
    LaterFormat // format version above the current one
};

// The file this program writes: version 2, the tag and its zero, header bytes 23..35
// zero, then the record byte for byte.
SettingsFileBytes EncodeSettingsFile(const SettingsRecordBytes &record);

// The header's format version; 0 for a file too short to hold one.
std::int32_t SettingsFileVersion(std::span<const std::uint8_t> file);

// Applies the loader's rules to a whole file. The record is touched only when the file
// is accepted: then its first bytes are replaced by as many record bytes as the file
// holds (a short file leaves the rest as they were), bytes past the record are ignored,
// and a version-1 file gets port 80. Never reads outside `file`.
SettingsFileCheck DecodeSettingsFile(std::span<const std::uint8_t> file,
                                     SettingsRecordBytes &record);

} // namespace talvorn
