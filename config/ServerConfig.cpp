/*
 * Reads and writes the fields of the module's 132-byte server record in place. Small constexpr
 * switches map each enum to its offset (and its width for texts). Every accessor returns a view
 * of, or a value from, bytes_, so changes go straight into the record. Texts pass through NFC and
 * Windows-1252, the port is stored little-endian, and SetConfigDefaults fills the factory values
 * through these same setters.
 */
#include "config/ServerConfig.h"

#include "base/AnsiText.h"

#include <algorithm>

namespace talvorn {
namespace {

using namespace ServerConfigLayout;

struct Span {
    std::size_t offset;
    std::size_t width;
};

constexpr std::size_t addressOffset(ConfigAddress which) {
    // The last enumerator breaks out to the return below, so every path returns without a default
    // label.
    switch (which) {
    case ConfigAddress::IPAddr:
        return kIPAddr;
    case ConfigAddress::GateWayAddr:
        return kGateWayAddr;
    case ConfigAddress::SubMaskAddr:
        break;
    }
    return kSubMaskAddr;
}

constexpr Span textSpan(ConfigText which) {
    switch (which) {
    case ConfigText::DeviceName:
        return {kDeviceName, kDeviceNameWidth};
    case ConfigText::HTTPPassword:
        return {kHTTPPassword, kHTTPPasswordWidth};
    case ConfigText::HTTPUserName:
        return {kHTTPUserName, kHTTPUserNameWidth};
    case ConfigText::EthernetName:
        break;
    }
    return {kEthernetName, kEthernetNameWidth};
}

constexpr std::size_t flagOffset(ConfigFlag which) {
    switch (which) {
    case ConfigFlag::DHCPEnable:
        return kDHCPEnable;
    case ConfigFlag::AllServerPassword:
        return kAllServerPassword;
    case ConfigFlag::ProtectedServerPassword:
        break;
    }
    return kProtectedServerPassword;
}

// The Ethernet name must end where the DHCP flag begins, and the four port bytes must end the
// record exactly.
static_assert(kEthernetName + kEthernetNameWidth == kDHCPEnable);
static_assert(kHTTPPort + 4 == kSize);

} // namespace

QString ModuleTextForm(const QString &text) {
    return text.normalized(QString::NormalizationForm_C);
}

std::span<const std::uint8_t, 4> ServerConfig::address(ConfigAddress which) const {
    // A fixed four-byte view into bytes_; writing through the mutable overload changes the record
    // itself.
    return std::span<const std::uint8_t, 4>(bytes_.data() + addressOffset(which), 4);
}

std::span<std::uint8_t, 4> ServerConfig::address(ConfigAddress which) {
    return std::span<std::uint8_t, 4>(bytes_.data() + addressOffset(which), 4);
}

std::span<const std::uint8_t> ServerConfig::textBytes(ConfigText which) const {
    const Span span = textSpan(which);
    return {bytes_.data() + span.offset, span.width};
}

std::span<std::uint8_t> ServerConfig::textBytes(ConfigText which) {
    const Span span = textSpan(which);
    return {bytes_.data() + span.offset, span.width};
}

QString ServerConfig::text(ConfigText which) const {
    const auto field = textBytes(which);
    return fromAnsiZ(field.data(), field.size());
}

void ServerConfig::setText(ConfigText which, const QString &text) {
    const auto field = textBytes(which);
    const QByteArray ansi = toAnsi(ModuleTextForm(text));
    // At most the field's width is copied, so a longer text is cut: a 40-byte device name fills
    // all 32 bytes and gets no NUL.
    const std::size_t count = std::min(static_cast<std::size_t>(ansi.size()), field.size());
    std::copy_n(ansi.constData(), count, field.begin());
    // For example, "abc" in a 32-byte field writes three bytes and a NUL at index 3; bytes 4 to 31
    // keep their old values.
    if (count < field.size())
        field[count] = 0;
    // The module reads only to the NUL, but the bytes behind it go out with every write
    // and into every saved file: an old password's tail must not survive a shorter one.
    if (which == ConfigText::HTTPPassword)
        std::ranges::fill(field.subspan(count), std::uint8_t{0});
}

bool ServerConfig::flag(ConfigFlag which) const {
    return bytes_[flagOffset(which)] != 0;
}

void ServerConfig::setFlag(ConfigFlag which, bool set) {
    bytes_[flagOffset(which)] = set ? 1 : 0;
}

std::int32_t ServerConfig::httpPort() const {
    std::uint32_t value = 0;
    // Byte 128 is the lowest: bytes 80, 0, 0, 0 give 80, and FF FF FF FF give -1 after the signed
    // cast.
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t(bytes_[kHTTPPort + i]) << (8 * i);
    return static_cast<std::int32_t>(value);
}

void ServerConfig::setHttpPort(std::int32_t port) {
    // The shifts work on the unsigned bits, so -1 stores FF in all four bytes and httpPort reads
    // it back unchanged.
    const auto value = static_cast<std::uint32_t>(port);
    for (std::size_t i = 0; i < 4; ++i)
        bytes_[kHTTPPort + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void SetConfigDefaults(ServerConfig &config) {
    const auto setAddress = [&](ConfigAddress which, std::array<std::uint8_t, 4> octets) {
        // The octets go in order, so the first one lands at the field's lowest offset.
        std::ranges::copy(octets, config.address(which).begin());
    };
    setAddress(ConfigAddress::IPAddr, {192, 168, 0, 6});
    setAddress(ConfigAddress::GateWayAddr, {192, 168, 0, 1});
    setAddress(ConfigAddress::SubMaskAddr, {255, 255, 255, 0});
    config.setFlag(ConfigFlag::DHCPEnable, false);
    config.setFlag(ConfigFlag::AllServerPassword, false);
    config.setFlag(ConfigFlag::ProtectedServerPassword, false);
    config.setText(ConfigText::DeviceName, QStringLiteral("TALVORN"));
    config.setText(ConfigText::HTTPPassword, QStringLiteral("Marigold"));
    config.setText(ConfigText::HTTPUserName, QStringLiteral("User"));
    config.setText(ConfigText::EthernetName, QStringLiteral("TALVORN"));
    config.setHttpPort(80);
}

} // namespace talvorn
