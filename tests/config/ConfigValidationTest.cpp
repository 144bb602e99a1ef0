/*
 * Runs ValidateForm over a table of cases. Each case edits the form shown for the default record
 * and lists the exact log lines expected. Together the cases fix the order of the lines: address
 * groups first, then the user name and password requirements, then the too-long lines, and last
 * the lines for characters outside the Windows-1252 code page or for control characters. Within
 * each rule the texts come in the order device name, password, user name, Ethernet name. PrintTo
 * and the name generator make each case show under its own name.
 */
#include "ConfigTestSupport.h"

#include "config/ConfigMapping.h"
#include "config/ConfigValidation.h"

#include <gtest/gtest.h>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

struct ValidationCase {
    const char *name;
    std::function<void(ConfigFields &)> edit; // applied to the default window
    // The exact lines expected, in order; an empty list means the form passes.
    QStringList lines;
};

// gtest calls this to print a parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const ValidationCase &c, std::ostream *os) {
    *os << c.name;
}

class Validation : public testing::TestWithParam<ValidationCase> {};

TEST_P(Validation, LogsOneLinePerFailedRuleInOrder) {
    // Every case starts from the defaults as shown, so only the edited fields can produce lines.
    ConfigFields fields = ConfigToForm(defaultConfig());
    GetParam().edit(fields);
    EXPECT_EQ(ValidateForm(fields), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    ConfigValidation, Validation,
    testing::Values(
        ValidationCase{"Defaults", [](ConfigFields &) {}, {}},
        ValidationCase{"OctetsAtTheirLimitsPass",
                       [](ConfigFields &f) {
                           // "+1" and " 2 " pass, under the same sign and blank rules as the
                           // integer parser.
                           f.ipAddr = {"0", "255", "+1", " 2 "};
                           f.subMaskAddr = {"255", "255", "255", "255"};
                       },
                       {}},
        ValidationCase{"OctetsOutOfRangeFailTheirGroup",
                       [](ConfigFields &f) {
                           // Each out-of-range octet fails its own group, and the lines come in
                           // IP, gateway, submask order.
                           f.ipAddr[2] = "300";
                           f.gateWayAddr[0] = "-1";
                           f.subMaskAddr[3] = "256";
                       },
                       {"Invalid IP Address", "Invalid Gateway Address", "Invalid Submask"}},
        ValidationCase{"EmptySubmaskOctet",
                       [](ConfigFields &f) { f.subMaskAddr[1] = ""; },
                       {"Invalid Submask"}},
        ValidationCase{"OneLinePerGroup",
                       [](ConfigFields &f) {
                           // Two bad octets in one group still give a single line.
                           f.ipAddr[1] = "x";
                           f.ipAddr[2] = "y";
                       },
                       {"Invalid IP Address"}},
        ValidationCase{"LastGatewayOctet",
                       [](ConfigFields &f) { f.gateWayAddr[3] = "1.5"; },
                       {"Invalid Gateway Address"}},
        ValidationCase{"EverythingWrongInOrder",
                       [](ConfigFields &f) {
                           f.ipAddr[3] = "a";
                           f.gateWayAddr[0] = "";
                           f.subMaskAddr[2] = "255.";
                           // The protected-folder box is what makes the empty user name and
                           // password required.
                           f.protectedServerPassword = true;
                           f.httpUserName = "";
                           f.httpPassword = "";
                       },
                       {"Invalid IP Address", "Invalid Gateway Address", "Invalid Submask",
                        "Server User Name not provided", "Server Password not provided"}},
        ValidationCase{"EmptyNamesWithoutPasswordBoxes",
                       [](ConfigFields &f) {
                           // With the disable box cleared and neither password box checked, an
                           // empty user name and password are accepted.
                           f.httpUserName = "";
                           f.httpPassword = "";
                           f.disableServerPassword = false;
                       },
                       {}},
        ValidationCase{"AllFilesBoxNeedsUserName",
                       [](ConfigFields &f) {
                           // The all-files box alone requires a user name. The default password is
                           // left in place, so only the user-name line appears.
                           f.allServerPassword = true;
                           f.httpUserName = "";
                       },
                       {"Server User Name not provided"}},
        ValidationCase{"BlanksAreAName",
                       [](ConfigFields &f) {
                           f.allServerPassword = true;
                           // Blanks are not trimmed for this rule: "   " counts as a user name, so
                           // only the empty password is reported.
                           f.httpUserName = "   ";
                           f.httpPassword = "";
                       },
                       {"Server Password not provided"}},
        ValidationCase{"EmptyNamesAndPortAreNotChecked",
                       [](ConfigFields &f) {
                           // Device and Ethernet names may be empty, and port 0 is not checked.
                           f.deviceName = "";
                           f.ethernetName = "";
                           f.httpPort = 0;
                       },
                       {}},
        ValidationCase{"TextsAsLongAsTheModuleTakesWithATerminator",
                       [](ConfigFields &f) {
                           // These lengths are the longest that pass; the next case adds one
                           // character to each and gets a line for every text.
                           f.deviceName = QString(31, 'D');
                           f.httpPassword = QString(11, 'P');
                           f.httpUserName = QString(15, 'U');
                           f.ethernetName = QString(15, 'E');
                       },
                       {}},
        ValidationCase{"EachTooLongTextGetsItsLine",
                       [](ConfigFields &f) {
                           f.deviceName = QString(32, 'D');
                           f.httpPassword = QString(12, 'P');
                           f.httpUserName = QString(16, 'U');
                           f.ethernetName = QString(16, 'E');
                       },
                       {"Device Name is too long (at most 31 characters)",
                        "Password is too long (at most 11 characters)",
                        "User Name is too long (at most 15 characters)",
                        "Ethernet Name is too long (at most 15 characters)"}},
        // A character outside Windows-1252 travels as one '?' byte, even when
        // it takes two UTF-16 units.
        ValidationCase{"WidthsCountBytesAfterConversion",
                       [](ConfigFields &f) {
                           // Fifteen emoji are 30 UTF-16 units but 15 bytes after conversion, so
                           // the user name is not too long and gets only its code-page line.
                           // Twelve euro signs convert to 12 bytes and exceed the password's 11.
                           f.httpUserName = QString::fromUtf8("😀").repeated(15);
                           f.httpPassword = QString::fromUtf8("€").repeated(12);
                       },
                       {"Password is too long (at most 11 characters)",
                        "User Name holds the character \"😀\" (U+1F600), which the module "
                        "cannot store (its code page is Windows-1252)"}},
        // Each text names its own first such character, after every other rule, so
        // nothing reaches the module as '?'.
        ValidationCase{"TextsOutsideTheCodePageNameTheFieldAndFirstCharacter",
                       [](ConfigFields &f) {
                           // Each text reports only its first unstorable character, and the lone
                           // surrogate 0xD800 is named by its code unit. The password's €, ? and Ž
                           // are all in the code page, so it gets no line.
                           f.deviceName = QString::fromUtf8("lab-日本語");
                           f.httpPassword = QString::fromUtf8("ok€?Ž");
                           f.httpUserName = QString::fromUtf8("Ω");
                           f.ethernetName = QString(QChar(0xD800));
                           f.ipAddr[0] = "x";
                       },
                       {"Invalid IP Address",
                        "Device Name holds the character \"日\" (U+65E5), which the module "
                        "cannot store (its code page is Windows-1252)",
                        "User Name holds the character \"Ω\" (U+03A9), which the module "
                        "cannot store (its code page is Windows-1252)",
                        QStringLiteral("Ethernet Name holds the character \"") + QChar(0xD800) +
                            "\" (U+D800), which the module cannot store (its code page is "
                            "Windows-1252)"}},
        // A letter typed with a combining accent is checked as the one character it makes,
        // as the record stores it; a mark with no such character is refused by its code.
        ValidationCase{"DecomposedTextsAreCheckedComposed",
                       [](ConfigFields &f) {
                           // Eleven 'e' plus U+0301 pairs compose to eleven é, 22 units but 11
                           // bytes, so the password passes; "Cafe" plus U+0301 passes too. 'x' has
                           // no composed form, so the mark itself is named.
                           f.httpPassword = QStringLiteral("e\u0301").repeated(11);
                           f.deviceName = QStringLiteral("Cafe\u0301");
                           f.httpUserName = QStringLiteral("x\u0301");
                       },
                       {"User Name holds the character \"\u0301\" (U+0301), which the module "
                        "cannot store (its code page is Windows-1252)"}},
        // Control characters would break the lines a name is shown in; the five bytes
        // Windows-1252 leaves undefined are C1 controls too.
        ValidationCase{"ControlCharactersAreNamedByTheirCode",
                       [](ConfigFields &f) {
                           // Newline, tab, DEL and 0x81 are each named by their code. The Ethernet
                           // name gets only its control line, although it also holds 日.
                           f.deviceName = QStringLiteral("evil\nip 6.6.6.6");
                           f.httpPassword = QStringLiteral("a\tb");
                           f.httpUserName = QStringLiteral("x") + QChar(0x7F);
                           f.ethernetName = QStringLiteral("\u00e9") + QChar(0x81) + "\u65e5";
                       },
                       {"Device Name holds the control character U+000A, which a module text "
                        "cannot hold",
                        "Password holds the control character U+0009, which a module text "
                        "cannot hold",
                        "User Name holds the control character U+007F, which a module text "
                        "cannot hold",
                        "Ethernet Name holds the control character U+0081, which a module text "
                        "cannot hold"}},
        ValidationCase{"LengthLinesComeAfterTheOtherRules",
                       [](ConfigFields &f) {
                           // "999" fails the IP group and the all-files box needs a user name. The
                           // 40-character Ethernet name's length line comes after both.
                           f.ipAddr[0] = "999";
                           f.allServerPassword = true;
                           f.httpUserName = "";
                           f.ethernetName = QString(40, 'E');
                       },
                       {"Invalid IP Address", "Server User Name not provided",
                        "Ethernet Name is too long (at most 15 characters)"}}),
    [](const testing::TestParamInfo<ValidationCase> &info) {
        // Case names become the test names, so each must be unique and made of letters, digits or
        // underscores.
        return std::string(info.param.name);
    });

} // namespace
