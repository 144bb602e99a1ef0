#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace talvorn {

// The module's server configuration: one fixed 132-byte record. Data files store these
// bytes as they stand, tail bytes and the reserved byte included, so this file is the
// only place that knows where a field sits.
namespace ServerConfigLayout {
inline constexpr std::size_t kSize = 132;
inline constexpr std::size_t kIPAddr = 0;
inline constexpr std::size_t kGateWayAddr = 4;
inline constexpr std::size_t kSubMaskAddr = 8;
inline constexpr std::size_t kAddressWidth = 4;
inline constexpr std::size_t kDeviceName = 12;
inline constexpr std::size_t kDeviceNameWidth = 32;
inline constexpr std::size_t kHTTPPassword = 44;
inline constexpr std::size_t kHTTPPasswordWidth = 32;
inline constexpr std::size_t kHTTPUserName = 76;
inline constexpr std::size_t kHTTPUserNameWidth = 32;
inline constexpr std::size_t kEthernetName = 108;
inline constexpr std::size_t kEthernetNameWidth = 16;
inline constexpr std::size_t kDHCPEnable = 124;
inline constexpr std::size_t kAllServerPassword = 125;
inline constexpr std::size_t kProtectedServerPassword = 126;
inline constexpr std::size_t kReserved = 127;
inline constexpr std::size_t kHTTPPort = 128; // signed 32-bit, little-endian
} // namespace ServerConfigLayout

enum class ConfigAddress { IPAddr, GateWayAddr, SubMaskAddr };
enum class ConfigText { DeviceName, HTTPPassword, HTTPUserName, EthernetName };
enum class ConfigFlag { DHCPEnable, AllServerPassword, ProtectedServerPassword };

// A text as the record takes it: composed (NFC), so an accent typed as a letter and a
// combining mark (e + U+0301) is the one Windows-1252 character it stands for.
QString ModuleTextForm(const QString &text);

class ServerConfig {
public:
    using Bytes = std::array<std::uint8_t, ServerConfigLayout::kSize>;

    // Zero, as the record is before the defaults are applied.
    ServerConfig() = default;
    explicit ServerConfig(const Bytes &bytes) : bytes_(bytes) {}

    const Bytes &bytes() const { return bytes_; }
    Bytes &bytes() { return bytes_; }

    // The four octets of an address, first (leftmost shown) octet first.
    std::span<const std::uint8_t, 4> address(ConfigAddress which) const;
    std::span<std::uint8_t, 4> address(ConfigAddress which);

    // The raw bytes of a text field, NUL and tail bytes included.
    std::span<const std::uint8_t> textBytes(ConfigText which) const;
    std::span<std::uint8_t> textBytes(ConfigText which);

    // Reads up to the first NUL or the end of the field, from Windows-1252.
    QString text(ConfigText which) const;
    // Stores the Windows-1252 form of ModuleTextForm(text): a shorter text gets one NUL and
    // leaves the bytes behind it as they were, a full-width text has no terminator, a longer
    // one is cut. The password is the exception: the bytes behind its NUL become zero, so an
    // older, longer password leaves nothing of itself behind.
    void setText(ConfigText which, const QString &text);

    // A flag counts as set when its byte is non-zero (a data file may hold any value);
    // setFlag stores 1 or 0.
    bool flag(ConfigFlag which) const;
    void setFlag(ConfigFlag which, bool set);

    std::int32_t httpPort() const;
    void setHttpPort(std::int32_t port);

    std::uint8_t reserved() const { return bytes_[ServerConfigLayout::kReserved]; }

    friend bool operator==(const ServerConfig &, const ServerConfig &) = default;

private:
    Bytes bytes_{};
};

// The values the module leaves the factory with. Writes each default text and its NUL
// only; the reserved byte and the text tails keep their bytes, but for the password's
// (setText clears it).
void SetConfigDefaults(ServerConfig &config);

} // namespace talvorn
