#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace talvorn::cli {

// A serial number as the module reports it: unsigned decimal. The signed form older tools
// print for numbers of 2^31 and above (-1 for 4294967295) is taken too.
std::optional<std::uint32_t> ParseSerialNumber(const QString &text);

} // namespace talvorn::cli
