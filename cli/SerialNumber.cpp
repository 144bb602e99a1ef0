/*
 * Parses trimmed decimal text and folds the signed form into unsigned: -1 gives 4294967295, and
 * -2147483648 gives 2147483648.
 */
#include "cli/SerialNumber.h"

namespace talvorn::cli {

std::optional<std::uint32_t> ParseSerialNumber(const QString &text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < -2147483648LL || value > 4294967295LL)
        return std::nullopt;
    return static_cast<std::uint32_t>(value < 0 ? value + 4294967296LL : value);
}

} // namespace talvorn::cli
