#include "config/ConfigValidation.h"

#include "config/ConfigBlockLayout.h"
#include "config/ConfigMapping.h"
#include "base/AnsiText.h"

#include <algorithm>
#include <array>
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

// The four texts, each with its label and the longest text the module takes whole.
struct TextField {
    QString ConfigFields::*text;
    FormField field;
    const char *label;
    std::size_t longest;
};

constexpr std::array<TextField, 4> kTextFields = {{
    {&ConfigFields::deviceName, FormField::DeviceName, "Device Name",
     ConfigBlockLayout::kDeviceNameLongest},
    {&ConfigFields::httpPassword, FormField::HTTPPassword, "Password",
     ConfigBlockLayout::kHTTPPasswordLongest},
    {&ConfigFields::httpUserName, FormField::HTTPUserName, "User Name",
     ConfigBlockLayout::kHTTPUserNameLongest},
    {&ConfigFields::ethernetName, FormField::EthernetName, "Ethernet Name",
     ConfigBlockLayout::kEthernetNameLongest},
}};

// One line per text that would reach the module cut or without its terminator.
void checkLengths(std::vector<FormProblem> &problems, const ConfigFields &fields) {
    for (const TextField &text : kTextFields) {
        if (static_cast<std::size_t>(toAnsi(ModuleTextForm(fields.*text.text)).size()) <=
            text.longest)
            continue;
        problems.push_back({QStringLiteral("%1 is too long (at most %2 characters)")
                                .arg(QLatin1String(text.label))
                                .arg(text.longest),
                            {text.field}});
    }
}

// One line per text holding a character the module would receive as '?', or a control
// character.
void checkCodePages(std::vector<FormProblem> &problems, const ConfigFields &fields) {
    for (const TextField &text : kTextFields) {
        const QString character = FirstRefusedCharacter(ModuleTextForm(fields.*text.text));
        if (!character.isEmpty())
            problems.push_back(
                {RefusedCharacterLine(QLatin1String(text.label), character), {text.field}});
    }
}

QStringList linesOf(const std::vector<FormProblem> &problems) {
    QStringList lines;
    for (const FormProblem &problem : problems)
        lines << problem.line;
    return lines;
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

std::vector<FormProblem> FormProblems(const ConfigFields &fields) {
    std::vector<FormProblem> problems;
    if (!allOctets(fields.ipAddr))
        problems.push_back({QStringLiteral("Invalid IP Address"), {FormField::IPAddr}});
    if (!allOctets(fields.gateWayAddr))
        problems.push_back({QStringLiteral("Invalid Gateway Address"), {FormField::GateWayAddr}});
    if (!allOctets(fields.subMaskAddr))
        problems.push_back({QStringLiteral("Invalid Submask"), {FormField::SubMaskAddr}});
    if (fields.allServerPassword || fields.protectedServerPassword) {
        // A name is missing because of the boxes as much as of the name.
        const auto needed = [](FormField name) {
            return std::vector<FormField>{name, FormField::AllServerPassword,
                                          FormField::ProtectedServerPassword};
        };
        if (fields.httpUserName.isEmpty())
            problems.push_back(
                {QStringLiteral("Server User Name not provided"), needed(FormField::HTTPUserName)});
        if (fields.httpPassword.isEmpty())
            problems.push_back(
                {QStringLiteral("Server Password not provided"), needed(FormField::HTTPPassword)});
    }
    checkLengths(problems, fields);
    checkCodePages(problems, fields);
    return problems;
}

QStringList ValidateForm(const ConfigFields &fields) {
    return linesOf(FormProblems(fields));
}

QStringList ValidateTextCharacters(const ConfigFields &fields) {
    std::vector<FormProblem> problems;
    checkCodePages(problems, fields);
    return linesOf(problems);
}

} // namespace talvorn
