/*
 * Converts between the window's field texts and the ServerConfig record. FormToConfig parses each
 * address text through ParseIntegerText and stores the byte, throwing ConversionError at the first
 * bad one. ConfigToForm prints the bytes in decimal and copies texts, flags and port.
 * ShownAndTakenBack chains the two on a copy of a record to give what an unedited window would
 * write back.
 */
#include "config/ConfigMapping.h"

#include <algorithm>

namespace talvorn {
namespace {

// Each octet is written into the record's span as soon as it parses, so a bad third text leaves
// the first two already changed. A text that is not a number throws the one-argument error, while
// "256" or "-1" throws the ranged one: "'256' is not a value from 0 to 255".
void storeOctets(const std::array<QString, 4> &texts, std::span<std::uint8_t, 4> octets) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::optional<std::int32_t> value = ParseIntegerText(texts[i]);
        if (!value)
            throw ConversionError(texts[i]);
        if (*value < 0 || *value > kOctetMax)
            throw ConversionError(texts[i], 0, kOctetMax);
        octets[i] = static_cast<std::uint8_t>(*value);
    }
}

// Plain decimal without padding: byte 7 gives "7", which parses back to the same byte.
std::array<QString, 4> showOctets(std::span<const std::uint8_t, 4> octets) {
    std::array<QString, 4> texts;
    std::ranges::transform(octets, texts.begin(),
                           [](std::uint8_t octet) { return QString::number(octet); });
    return texts;
}

} // namespace

ConversionError::ConversionError(const QString &text)
    : std::runtime_error(
          QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString()) {}

ConversionError::ConversionError(const QString &text, int lowest, int highest)
    : std::runtime_error(QStringLiteral("'%1' is not a value from %2 to %3")
                             .arg(text)
                             .arg(lowest)
                             .arg(highest)
                             .toStdString()) {}

std::optional<std::int32_t> ParseIntegerText(const QString &text) {
    // Base 10 on purpose: a leading zero is not octal and "0x" is not hex.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Same rule as storeOctets, but a failure comes back as nullopt instead of a throw.
std::optional<std::uint8_t> ParseOctetText(const QString &text) {
    const std::optional<std::int32_t> value = ParseIntegerText(text);
    if (!value || *value < 0 || *value > kOctetMax)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

// Addresses go first, so a ConversionError leaves the texts, flags and port as they were.
void FormToConfig(const ConfigFields &fields, ServerConfig &config) {
    storeOctets(fields.ipAddr, config.address(ConfigAddress::IPAddr));
    storeOctets(fields.gateWayAddr, config.address(ConfigAddress::GateWayAddr));
    storeOctets(fields.subMaskAddr, config.address(ConfigAddress::SubMaskAddr));
    config.setText(ConfigText::DeviceName, fields.deviceName);
    config.setText(ConfigText::HTTPPassword, fields.httpPassword);
    config.setText(ConfigText::HTTPUserName, fields.httpUserName);
    config.setText(ConfigText::EthernetName, fields.ethernetName);
    config.setFlag(ConfigFlag::DHCPEnable, fields.dhcpEnable);
    config.setFlag(ConfigFlag::AllServerPassword, fields.allServerPassword);
    config.setFlag(ConfigFlag::ProtectedServerPassword, fields.protectedServerPassword);
    config.setHttpPort(fields.httpPort);
}

ConfigFields ConfigToForm(const ServerConfig &config) {
    ConfigFields fields;
    fields.ipAddr = showOctets(config.address(ConfigAddress::IPAddr));
    fields.gateWayAddr = showOctets(config.address(ConfigAddress::GateWayAddr));
    fields.subMaskAddr = showOctets(config.address(ConfigAddress::SubMaskAddr));
    fields.deviceName = config.text(ConfigText::DeviceName);
    fields.httpPassword = config.text(ConfigText::HTTPPassword);
    fields.httpUserName = config.text(ConfigText::HTTPUserName);
    fields.ethernetName = config.text(ConfigText::EthernetName);
    fields.dhcpEnable = config.flag(ConfigFlag::DHCPEnable);
    fields.protectedServerPassword = config.flag(ConfigFlag::ProtectedServerPassword);
    fields.allServerPassword = config.flag(ConfigFlag::AllServerPassword);
    // Derived only: with both password flags clear, the disable box shows checked. FormToConfig
    // has no flag to store it in.
    fields.disableServerPassword = !fields.protectedServerPassword && !fields.allServerPassword;
    fields.httpPort = config.httpPort();
    return fields;
}

ServerConfig ShownAndTakenBack(const ServerConfig &record, int lowestPort, int highestPort) {
    ConfigFields fields = ConfigToForm(record);
    // Clamped as the spin edit would hold it: a stored 0 with the range 1..65534 becomes 1.
    fields.httpPort = std::clamp(fields.httpPort, lowestPort, highestPort);
    // Starting from a copy keeps the bytes that ConfigFields has no field for.
    ServerConfig back = record;
    FormToConfig(fields, back); // octets shown from bytes always convert back
    return back;
}

} // namespace talvorn
