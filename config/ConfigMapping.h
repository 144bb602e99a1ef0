#pragma once

#include "config/ConfigFields.h"
#include "config/ServerConfig.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace talvorn {

// An edit text that is not an integer, raised where the text was needed.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &text);
};

// The whole text as a signed 32-bit decimal: digits with an optional sign, blanks
// around them allowed, nothing else. Empty, blank-only or out-of-range texts fail.
std::optional<std::int32_t> ParseIntegerText(const QString &text);

// Window to record, field by field in the window's order: addresses (low 8 bits of each
// octet), texts, flags, port. The reserved byte is never touched. Throws
// ConversionError at the first octet text that is not an integer; the fields before it
// already hold their new values.
void FormToConfig(const ConfigFields &fields, ServerConfig &config);

// Record to window. Texts are whole (up to the NUL or the end of the field).
ConfigFields ConfigToForm(const ServerConfig &config);

} // namespace talvorn
