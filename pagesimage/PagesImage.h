#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The page image: every web file of a folder in one little-endian blob the module serves
// from. The layout is documented in docs/image-format.md; keep the two in step.
namespace talvorn::pages {

inline constexpr std::array<std::uint8_t, 4> kMagic{'T', 'V', 'P', 'G'};
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::size_t kHeaderSize = 16;
// Per entry: u16 name length, the name, u32 data offset, u32 data size.
inline constexpr std::size_t kEntryFixedSize = 10;

// Bounds that keep both the packer and every reader from trusting a length. The module
// itself takes far less (131000 bytes); the utility reports that limit with the real size,
// so the packer stops only at a size no page folder should reach.
inline constexpr std::size_t kMaxImageSize = 16u * 1024u * 1024u;
inline constexpr std::size_t kMaxFileCount = 65535;
inline constexpr std::size_t kMaxNameSize = 1024;

// One packed file: its path relative to the source folder, '/'-separated, UTF-8.
struct PageFile {
    std::string name;
    std::vector<std::uint8_t> data;

    bool operator==(const PageFile &) const = default;
};

// A value or the reason there is none; error is empty exactly on success.
template <typename T> struct Outcome {
    T value{};
    std::string error;

    bool ok() const { return error.empty(); }
};

// Checks a name as the image stores it: 1..kMaxNameSize bytes of valid UTF-8, no NUL,
// '/'-separated components that are neither empty nor "." nor "..". Empty when valid.
std::string checkName(const std::string &name);

// The image of these files, in byte order of their names (the order they arrive in does not
// matter). Fails on an invalid or duplicate name or when the image would exceed the bounds.
Outcome<std::vector<std::uint8_t>> encodeImage(std::vector<PageFile> files);

// The files of an image, in image order. Every length and offset is checked against the
// buffer and the bounds before use; malformed input gives an error, never a partial read.
Outcome<std::vector<PageFile>> parseImage(std::span<const std::uint8_t> image);

// Every regular file below sourceFolder, recursively, with names relative to it. A symlink
// to a regular file is packed under the link's name; symlinked folders are not entered (so
// a link cannot make the walk loop); broken links, fifos, sockets and devices are skipped.
// The folder itself may be a symlink to a folder.
Outcome<std::vector<PageFile>> collectPages(const std::filesystem::path &sourceFolder);

// Whether collectPages would find at least one file, without reading any: an image of no
// files would leave the module with no pages at all. A folder the walk cannot read counts
// as holding pages, so that packing it reports the reason.
bool holdsPages(const std::filesystem::path &sourceFolder);

// collectPages then encodeImage.
Outcome<std::vector<std::uint8_t>> pack(const std::filesystem::path &sourceFolder);

} // namespace talvorn::pages
