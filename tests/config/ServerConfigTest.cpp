/*
 * Checks ServerConfig's record directly: the defaults SetConfigDefaults writes, how setText stores
 * each text field, how text reads one back, and where the port and flags sit. The helpers render
 * the whole record, or one field, as hex in the same table notation as the write tests. The
 * parameterised TextRule suite marks every byte outside the field under test, so any write that
 * strays outside the field shows up.
 */
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

std::string recordHex(const ServerConfig &config) {
    return hexOf(config.bytes());
}

std::string fieldHex(const ServerConfig &config, ConfigText which) {
    return hexOf(config.textBytes(which));
}

} // namespace

// Over a zero record the defaults write 12 leading bytes, then device name, password and user name
// at 32 bytes each, and the 16-byte Ethernet name. Four zero flag bytes follow, then port 80 as 50
// 00 00 00.
TEST(ServerConfigRecord, DefaultsOverTheZeroRecord) {
    ServerConfig config;
    SetConfigDefaults(config);
    EXPECT_EQ(recordHex(config), hexOf(bytesFrom("C0 A8 00 06  C0 A8 00 01  FF FF FF 00"
                                                 " 'TALVORN' 00*25  'Marigold' 00*24"
                                                 " 'User' 00*28  'TALVORN' 00*9"
                                                 " 00 00 00 00  50 00 00 00")));
}

// Over a record of 0xAA bytes, the defaults write each text and one NUL and leave the rest of the
// field and the reserved byte as they were. The DHCP byte is cleared and the port set to 80.
TEST(ServerConfigRecord, DefaultsLeaveTheReservedByteAndTextTails) {
    ServerConfig::Bytes bytes;
    bytes.fill(0xAA);
    ServerConfig config(bytes);
    SetConfigDefaults(config);
    EXPECT_EQ(config.reserved(), 0xAA);
    EXPECT_EQ(fieldHex(config, ConfigText::DeviceName), hexOf(bytesFrom("'TALVORN' 00 AA*24")));
    EXPECT_EQ(fieldHex(config, ConfigText::HTTPUserName), hexOf(bytesFrom("'User' 00 AA*27")));
    EXPECT_EQ(fieldHex(config, ConfigText::EthernetName), hexOf(bytesFrom("'TALVORN' 00 AA*8")));
    // No password keeps another's bytes, not even behind the default's NUL.
    EXPECT_EQ(fieldHex(config, ConfigText::HTTPPassword), hexOf(bytesFrom("'Marigold' 00*24")));
    EXPECT_FALSE(config.flag(ConfigFlag::DHCPEnable));
    EXPECT_EQ(config.httpPort(), 80);
}

struct TextCase {
    const char *name;
    ConfigText field;
    QString before; // stored first, to leave a tail
    QString text;
    const char *expected; // the whole field
};

// Lets gtest name a failing parameter by its case name rather than printing its bytes.
void PrintTo(const TextCase &c, std::ostream *os) {
    *os << c.name;
}

class TextRule : public testing::TestWithParam<TextCase> {};

// The record with one text field blanked out: what must not change when it is written.
ServerConfig::Bytes outsideField(const ServerConfig &config, ConfigText field) {
    // Works on a copy, so zeroing the field leaves the caller's record untouched.
    ServerConfig copy = config;
    std::ranges::fill(copy.textBytes(field), 0);
    return copy.bytes();
}

// Every text but the password keeps the bytes behind its NUL; the password's are cleared,
// so a shorter password never carries the rest of an older one to the module or a file.
TEST_P(TextRule, StoresOneNulKeepsTheTailAndCutsAtTheField) {
    const TextCase &c = GetParam();
    // Neighbours full of marks, the field itself zero, as after start-up.
    ServerConfig::Bytes marked;
    marked.fill(0xAA);
    ServerConfig config(marked);
    // Zeroing the field after the 0xAA fill mirrors start-up, so inside the field only the bytes
    // setText writes are non-zero.
    std::ranges::fill(config.textBytes(c.field), 0);
    config.setText(c.field, c.before);
    // Snapshot of everything outside the field after the first setText; the second setText must
    // not change any of it.
    const ServerConfig::Bytes others = outsideField(config, c.field);
    config.setText(c.field, c.text);
    EXPECT_EQ(fieldHex(config, c.field), hexOf(bytesFrom(c.expected)));
    EXPECT_EQ(hexOf(outsideField(config, c.field)), hexOf(others));
}

const QString k32 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");

// The cases cover these rules. Kept tails: Ann over Veridozov keeps 'dozov', and an empty text
// writes one NUL and keeps 'eridozov'. A password clears its tail. Full-width texts have no
// terminator, and longer texts are cut at 32 or 16 bytes. Encoding: é, € and a character outside
// Windows-1252 become E9, 80 and 3F ('?'), and e with a combining acute is stored composed as E9.
INSTANTIATE_TEST_SUITE_P(
    ServerConfigRecord, TextRule,
    testing::Values(
        TextCase{"AnnAfterVeridozov", ConfigText::HTTPUserName, "Veridozov", "Ann",
                 "'Ann' 00 'dozov' 00*23"},
        TextCase{"EmptyIsOneNul", ConfigText::HTTPUserName, "Veridozov", "", "00 'eridozov' 00*23"},
        TextCase{"ShorterPasswordClearsTheOldOne", ConfigText::HTTPPassword, "LongSecret9", "ab",
                 "'ab' 00*30"},
        TextCase{"EmptyPasswordIsAllZero", ConfigText::HTTPPassword, "Marigold", "", "00*32"},
        TextCase{"FullWidthPasswordHasNoTerminator", ConfigText::HTTPPassword, "", k32,
                 "'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345'"},
        TextCase{"FullWidthHasNoTerminator", ConfigText::DeviceName, "TALVORN", k32,
                 "'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345'"},
        TextCase{"LongerIsCut", ConfigText::DeviceName, "", k32 + "6789",
                 "'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345'"},
        TextCase{"EthernetNameFillsSixteen", ConfigText::EthernetName, "", "0123456789ABCDEFGH",
                 "'0123456789ABCDEF'"},
        TextCase{"EthernetNameFifteenGetsNul", ConfigText::EthernetName, "0123456789ABCDEF",
                 "abcdefghijklmno", "'abcdefghijklmno' 00"},
        TextCase{"Windows1252", ConfigText::HTTPUserName, "", QStringLiteral("\u00e9\u20ac\u4e2d"),
                 "E9 80 3F 00 00*28"},
        TextCase{"DecomposedIsStoredComposed", ConfigText::HTTPPassword, "",
                 QStringLiteral("e\u0301A\u030A"), "E9 C5 00*30"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

// A 32-character device name has no NUL, so reading must stop at the field's end instead of
// running into the password. Sixteen 0xFF bytes read back as sixteen U+00FF characters. Setting
// the DHCP byte at offset 124 to non-zero still leaves the length at 16.
TEST(ServerConfigRecord, ReadingStopsAtTheFieldEnd) {
    ServerConfig config;
    config.setText(ConfigText::DeviceName, k32);
    config.setText(ConfigText::HTTPPassword, QStringLiteral("Marigold"));
    EXPECT_EQ(config.text(ConfigText::DeviceName), k32);

    std::ranges::fill(config.textBytes(ConfigText::EthernetName), 0xFF);
    EXPECT_EQ(config.text(ConfigText::EthernetName), QString(16, QChar(0xFF)));
    // The DHCP byte right behind the Ethernet name is not part of it.
    config.setFlag(ConfigFlag::DHCPEnable, true);
    EXPECT_EQ(config.text(ConfigText::EthernetName).size(), 16);
}

// The port is the four bytes from offset 128, a signed little-endian 32-bit value. 65534 = 0xFFFE
// gives FE FF 00 00 and -1 gives FF FF FF FF; each reads back unchanged.
TEST(ServerConfigRecord, PortIsLittleEndianSigned) {
    struct Case {
        std::int32_t port;
        const char *bytes;
    };
    for (const Case &c : {Case{65534, "FE FF 00 00"}, Case{80, "50 00 00 00"},
                          Case{-1, "FF FF FF FF"}, Case{0x12345678, "78 56 34 12"}}) {
        ServerConfig config;
        config.setHttpPort(c.port);
        EXPECT_EQ(hexOf(std::span(config.bytes()).subspan(128)), hexOf(bytesFrom(c.bytes)))
            << c.port;
        EXPECT_EQ(config.httpPort(), c.port);
    }
}

// Each flag is one byte: offset 124 is DHCP, 125 the all-server password and 126 the
// protected-folder password, with 127 staying zero. Setting one flag writes 01 there and leaves
// the other flags alone.
TEST(ServerConfigRecord, FlagsAreBytesInRecordOrder) {
    ServerConfig config;
    config.setFlag(ConfigFlag::AllServerPassword, true);
    EXPECT_EQ(hexOf(std::span(config.bytes()).subspan(124, 4)), "00 01 00 00");
    config.setFlag(ConfigFlag::ProtectedServerPassword, true);
    config.setFlag(ConfigFlag::AllServerPassword, false);
    EXPECT_EQ(hexOf(std::span(config.bytes()).subspan(124, 4)), "00 00 01 00");
    // Any non-zero byte, as a data file may hold, counts as set.
    config.bytes()[124] = 2;
    EXPECT_TRUE(config.flag(ConfigFlag::DHCPEnable));
}
