#include "config/ConfigValidation.h"

#include "config/ConfigMapping.h"

#include <algorithm>

namespace talvorn {
namespace {

bool allIntegers(const std::array<QString, 4> &texts) {
    // Stops at the first bad text, so a group gives at most one line.
    return std::ranges::all_of(
        texts, [](const QString &text) { return ParseIntegerText(text).has_value(); });
}

} // namespace

QStringList ValidateForm(const ConfigFields &fields) {
    QStringList errors;
    if (!allIntegers(fields.ipAddr))
        errors << QStringLiteral("Invalid IP Address");
    if (!allIntegers(fields.gateWayAddr))
        errors << QStringLiteral("Invalid Gateway Address");
    if (!allIntegers(fields.subMaskAddr))
        errors << QStringLiteral("Invalid Submask");
    if (fields.allServerPassword || fields.protectedServerPassword) {
        if (fields.httpUserName.isEmpty())
            errors << QStringLiteral("Server User Name not provided");
        if (fields.httpPassword.isEmpty())
            errors << QStringLiteral("Server Password not provided");
    }
    return errors;
}

} // namespace talvorn
