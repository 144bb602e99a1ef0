#include "config/ConfigValidation.h"

#include "config/ConfigBlockLayout.h"
#include "config/ConfigMapping.h"
#include "base/AnsiText.h"

#include <algorithm>

namespace talvorn {
namespace {

bool allOctets(const std::array<QString, 4> &texts) {
    // Stops at the first bad text, so a group gives at most one line.
    return std::ranges::all_of(
        texts, [](const QString &text) { return ParseOctetText(text).has_value(); });
}

// One line when the text would reach the module cut or without its terminator.
void checkLength(QStringList &errors, const QString &text, std::size_t longest, const char *label) {
    if (static_cast<std::size_t>(toAnsi(text).size()) <= longest)
        return;
    errors << QStringLiteral("%1 is too long (at most %2 characters)")
                  .arg(QLatin1String(label))
                  .arg(longest);
}

} // namespace

QStringList ValidateForm(const ConfigFields &fields) {
    QStringList errors;
    if (!allOctets(fields.ipAddr))
        errors << QStringLiteral("Invalid IP Address");
    if (!allOctets(fields.gateWayAddr))
        errors << QStringLiteral("Invalid Gateway Address");
    if (!allOctets(fields.subMaskAddr))
        errors << QStringLiteral("Invalid Submask");
    if (fields.allServerPassword || fields.protectedServerPassword) {
        if (fields.httpUserName.isEmpty())
            errors << QStringLiteral("Server User Name not provided");
        if (fields.httpPassword.isEmpty())
            errors << QStringLiteral("Server Password not provided");
    }
    using namespace ConfigBlockLayout;
    checkLength(errors, fields.deviceName, kDeviceNameLongest, "Device Name");
    checkLength(errors, fields.httpPassword, kHTTPPasswordLongest, "Password");
    checkLength(errors, fields.httpUserName, kHTTPUserNameLongest, "User Name");
    checkLength(errors, fields.ethernetName, kEthernetNameLongest, "Ethernet Name");
    return errors;
}

} // namespace talvorn
