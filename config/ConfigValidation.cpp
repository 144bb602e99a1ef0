#include "config/ConfigValidation.h"

#include "config/ConfigBlockLayout.h"
#include "config/ConfigMapping.h"
#include "base/AnsiText.h"

#include <algorithm>
#include <cstdint>

namespace talvorn {
namespace {

// The first character for which `refused` holds (a surrogate pair is one character, a
// lone surrogate is one too).
template <typename Refused> QString firstCharacter(const QString &text, Refused refused) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? 2
                : 1;
        const QString character = text.mid(i, length);
        if (refused(character))
            return character;
        i += length - 1;
    }
    return {};
}

bool outsideCodePage(const QString &character) {
    // toAnsi writes '?' for what it cannot represent; a '?' typed as such is fine.
    return character != QLatin1String("?") && toAnsi(character) == "?";
}

bool allOctets(const std::array<QString, 4> &texts) {
    // Stops at the first bad text, so a group gives at most one line.
    return std::ranges::all_of(
        texts, [](const QString &text) { return ParseOctetText(text).has_value(); });
}

// One line when the text would reach the module cut or without its terminator.
void checkLength(QStringList &errors, const QString &text, std::size_t longest, const char *label) {
    if (static_cast<std::size_t>(toAnsi(ModuleTextForm(text)).size()) <= longest)
        return;
    errors << QStringLiteral("%1 is too long (at most %2 characters)")
                  .arg(QLatin1String(label))
                  .arg(longest);
}

// One line when the text holds a character the module would receive as '?', or a control
// character.
void checkCodePage(QStringList &errors, const QString &text, const char *label) {
    const QString character = FirstRefusedCharacter(ModuleTextForm(text));
    if (!character.isEmpty())
        errors << RefusedCharacterLine(QLatin1String(label), character);
}

} // namespace

bool IsControlCharacter(QChar character) {
    const char16_t unit = character.unicode();
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F);
}

QString FirstRefusedCharacter(const QString &text) {
    return firstCharacter(text, [](const QString &character) {
        return (character.size() == 1 && IsControlCharacter(character.at(0))) ||
               outsideCodePage(character);
    });
}

QString RefusedCharacterLine(const QString &label, const QString &character) {
    // A control character is named by its code alone: shown as itself it would break the line.
    if (character.size() == 1 && IsControlCharacter(character.at(0)))
        return QStringLiteral("%1 holds the control character %2, which a module text cannot "
                              "hold")
            .arg(label, CodePointText(character));
    return QStringLiteral("%1 holds the character \"%2\" (%3), which the module cannot store "
                          "(its code page is Windows-1252)")
        .arg(label, character, CodePointText(character));
}

QString OctetProblem(const QString &text) {
    if (ParseOctetText(text))
        return {};
    if (text.trimmed().isEmpty())
        return QStringLiteral("it is empty");
    if (!ParseIntegerText(text))
        return QStringLiteral("'%1' is not a whole number").arg(text);
    return QStringLiteral("'%1' is not a value from 0 to %2").arg(text).arg(kOctetMax);
}

QString FirstCharacterOutsideCodePage(const QString &text) {
    return firstCharacter(text, outsideCodePage);
}

QString CodePointText(const QString &character) {
    std::uint32_t point = character.isEmpty() ? 0 : character.at(0).unicode();
    if (character.size() == 2)
        point = QChar::surrogateToUcs4(character.at(0), character.at(1));
    return QStringLiteral("U+") + QStringLiteral("%1").arg(point, 4, 16, QLatin1Char('0')).toUpper();
}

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
    return errors + ValidateTextCharacters(fields);
}

QStringList ValidateTextCharacters(const ConfigFields &fields) {
    QStringList errors;
    checkCodePage(errors, fields.deviceName, "Device Name");
    checkCodePage(errors, fields.httpPassword, "Password");
    checkCodePage(errors, fields.httpUserName, "User Name");
    checkCodePage(errors, fields.ethernetName, "Ethernet Name");
    return errors;
}

} // namespace talvorn
