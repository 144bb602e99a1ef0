#pragma once

#include "config/ConfigFields.h"
#include "config/ServerConfig.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace talvorn {

// An edit text that is not an integer, or an integer outside the range its field holds,
// raised where the text was needed.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &text);
    ConversionError(const QString &text, int lowest, int highest);
};

// The whole text as a signed 32-bit decimal: digits with an optional sign, blanks
// around them allowed, nothing else. Empty, blank-only or out-of-range texts fail.
std::optional<std::int32_t> ParseIntegerText(const QString &text);

// One address octet: an integer text from 0 to 255.
inline constexpr int kOctetMax = 255;
std::optional<std::uint8_t> ParseOctetText(const QString &text);

// Window to record, field by field in the window's order: addresses, texts, flags, port.
// The reserved byte is never touched; the password clears its field behind its NUL (see
// ServerConfig::setText). Throws ConversionError at the first octet text that is not an
// integer from 0 to 255 (an octet is never wrapped into a byte the user did not type); the
// fields before it already hold their new values.
void FormToConfig(const ConfigFields &fields, ServerConfig &config);

// Record to window. Texts are whole (up to the NUL or the end of the field).
ConfigFields ConfigToForm(const ServerConfig &config);

// The record as the window gives it back after showing it, untouched by the user: flag
// bytes become 0 or 1, the port is held to the spin edit's range and the bytes behind the
// password's NUL become zero; every other byte comes back as it was.
ServerConfig ShownAndTakenBack(const ServerConfig &record, int lowestPort, int highestPort);

} // namespace talvorn
