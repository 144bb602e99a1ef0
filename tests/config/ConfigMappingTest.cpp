/*
 * Checks the two directions between the editable form and the byte record. FormToConfig writes a
 * ConfigFields into a ServerConfig field by field and throws ConversionError at the first text
 * that is not an octet. ConfigToForm turns a record back into texts and check boxes. Records are
 * compared as hexOf text so a failure points to the differing byte, and most cases start from
 * defaultConfig() so that untouched fields have known values.
 */
#include "ConfigTestSupport.h"

#include "config/ConfigMapping.h"

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

// Only whole decimal text passes, with one optional sign and blanks around it. Inner blanks, hex
// prefixes, trailing letters and exponents give no value, and 2147483648 gives none rather than
// wrapping past the int32 maximum.
TEST(IntegerText, WholeTextDecimalWithSignAndSurroundingBlanks) {
    struct Case {
        QString text;
        std::optional<std::int32_t> value;
    };
    const Case cases[] = {
        {"12", 12},
        {"-1", -1},
        {"+5", 5},
        {"010", 10}, // decimal, not octal
        {" 12 ", 12},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"x", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"12a", std::nullopt},
        {"2147483648", std::nullopt},
        {"1e2", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseIntegerText(c.text), c.value) << c.text.toStdString();
}

// A record shown in the form and taken back must match the defaults byte for byte, so any field
// that is read and written differently shows up here.
TEST(FormToConfig, DefaultsShownAndTakenBackGiveTheDefaultRecord) {
    const ServerConfig defaults = defaultConfig();
    ServerConfig config;
    FormToConfig(ConfigToForm(defaults), config);
    EXPECT_EQ(hexOf(config.bytes()), hexOf(defaults.bytes()));
}

// An octet is stored only when it is one: a wrapped value would send the module an
// address the user never typed.
TEST(FormToConfig, OctetsFrom0To255AreStoredOthersRefusedUnwrapped) {
    struct Case {
        QString text;
        std::optional<std::uint8_t> octet; // none: refused with `error`
        const char *error;
    };
    // '2147483647' parses as an integer but is refused by range. 'x' fails parsing first, so it
    // gets the integer message instead of the range one.
    const Case cases[] = {
        {"0", 0, nullptr},
        {"255", 255, nullptr},
        {"+7", 7, nullptr},
        {" 10 ", 10, nullptr},
        {"300", std::nullopt, "'300' is not a value from 0 to 255"},
        {"256", std::nullopt, "'256' is not a value from 0 to 255"},
        {"-1", std::nullopt, "'-1' is not a value from 0 to 255"},
        {"2147483647", std::nullopt, "'2147483647' is not a value from 0 to 255"},
        {"x", std::nullopt, "'x' is not a valid integer value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ParseOctetText(c.text), c.octet);
        ConfigFields fields = ConfigToForm(defaultConfig());
        // Only the third IP octet varies. The device name is changed so that any write past a
        // refused octet would show in the byte comparison below.
        fields.ipAddr[2] = c.text;
        fields.deviceName = "after";
        ServerConfig config = defaultConfig();
        if (c.octet) {
            FormToConfig(fields, config);
            EXPECT_EQ(config.address(ConfigAddress::IPAddr)[2], *c.octet);
            // The octet was written, so the later comparison with the untouched defaults must be
            // skipped.
            continue;
        }
        try {
            FormToConfig(fields, config);
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError &error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        // Stopped at the octet: it and every later field keep their old values.
        EXPECT_EQ(hexOf(config.bytes()), hexOf(defaultConfig().bytes()));
    }
}

// Every byte starts as 0xAA, so the expected table shows what FormToConfig writes: the address
// octets, each text with a terminator, the three flags and the port. The marker survives after the
// device, user and Ethernet name terminators and in the byte after the flags. The password is
// zero-filled to its width, and 65534 appears as FE FF 00 00, low byte first.
TEST(FormToConfig, WritesEveryFieldButTheReservedByte) {
    ConfigFields fields;
    fields.ipAddr = {"10", "0", "0", "2"};
    fields.gateWayAddr = {"10", "0", "0", "1"};
    fields.subMaskAddr = {"255", "0", "0", "0"};
    fields.deviceName = "dev";
    fields.httpPassword = "pw";
    fields.httpUserName = "me";
    fields.ethernetName = "eth";
    fields.dhcpEnable = true;
    fields.allServerPassword = true;
    fields.protectedServerPassword = false;
    fields.httpPort = 65534;
    ServerConfig::Bytes marked;
    marked.fill(0xAA);
    ServerConfig config(marked);
    FormToConfig(fields, config);
    EXPECT_EQ(hexOf(config.bytes()),
              hexOf(bytesFrom("0A 00 00 02  0A 00 00 01  FF 00 00 00"
                              " 'dev' 00 AA*28  'pw' 00*30  'me' 00 AA*29  'eth' 00 AA*12"
                              " 01 01 00 AA  FE FF 00 00")));
}

// Fields convert in the order IP, gateway, submask. The IP is stored, gateway octet 5 is stored,
// and then 'x' throws. The bad submask 'y', the name and the port are therefore never reached, and
// the message names 'x'.
TEST(FormToConfig, ABadOctetStopsAtItsFieldWithEarlierFieldsWritten) {
    ConfigFields fields = ConfigToForm(defaultConfig());
    fields.ipAddr = {"1", "2", "3", "4"};
    fields.gateWayAddr = {"5", "x", "7", "8"};
    fields.subMaskAddr = {"y", "0", "0", "0"};
    fields.deviceName = "NewName";
    fields.httpPort = 8080;
    ServerConfig config = defaultConfig();
    try {
        FormToConfig(fields, config);
        FAIL() << "no conversion error";
    } catch (const ConversionError &error) {
        EXPECT_STREQ(error.what(), "'x' is not a valid integer value");
    }
    // Written: the IP address and the first gateway octet. Untouched: all the rest.
    ServerConfig expected = defaultConfig();
    std::ranges::copy(std::array<std::uint8_t, 4>{1, 2, 3, 4},
                      expected.address(ConfigAddress::IPAddr).begin());
    expected.address(ConfigAddress::GateWayAddr)[0] = 5;
    EXPECT_EQ(hexOf(config.bytes()), hexOf(expected.bytes()));
}

// The disable box has no byte of its own, so toggling it alone leaves the written record
// unchanged.
TEST(FormToConfig, DisablePasswordsBoxHasNoFieldInTheRecord) {
    ConfigFields fields = ConfigToForm(defaultConfig());
    ServerConfig unchecked;
    fields.disableServerPassword = false;
    FormToConfig(fields, unchecked);
    ServerConfig checked;
    fields.disableServerPassword = true;
    FormToConfig(fields, checked);
    EXPECT_EQ(hexOf(checked.bytes()), hexOf(unchecked.bytes()));
}

TEST(ConfigToForm, ShowsOctetsFlagsAndPort) {
    ServerConfig config = defaultConfig();
    std::ranges::copy(std::array<std::uint8_t, 4>{0, 255, 7, 44},
                      config.address(ConfigAddress::SubMaskAddr).begin());
    config.setHttpPort(8080);
    const ConfigFields fields = ConfigToForm(config);
    EXPECT_EQ(fields.subMaskAddr, (std::array<QString, 4>{"0", "255", "7", "44"}));
    EXPECT_EQ(fields.ipAddr, (std::array<QString, 4>{"192", "168", "0", "6"}));
    EXPECT_EQ(fields.httpPort, 8080);
    EXPECT_EQ(fields.httpUserName, "User");
}

// The disable box is derived rather than stored. It is checked only when both password flag bytes
// are zero, whatever the DHCP byte holds, and a flag byte of 2 reads as set just like 1.
TEST(ConfigToForm, DisablePasswordsCheckedExactlyWhenBothPasswordFlagsAreZero) {
    struct Case {
        std::uint8_t all, protectedFolder, dhcp;
        bool disable;
    };
    for (const Case &c : {Case{0, 0, 0, true}, Case{0, 0, 1, true}, Case{1, 0, 0, false},
                          Case{0, 1, 0, false}, Case{1, 1, 1, false}, Case{0, 2, 0, false}}) {
        ServerConfig config = defaultConfig();
        config.bytes()[ServerConfigLayout::kDHCPEnable] = c.dhcp;
        config.bytes()[ServerConfigLayout::kAllServerPassword] = c.all;
        config.bytes()[ServerConfigLayout::kProtectedServerPassword] = c.protectedFolder;
        const ConfigFields fields = ConfigToForm(config);
        SCOPED_TRACE(testing::Message() << int(c.all) << int(c.protectedFolder) << int(c.dhcp));
        EXPECT_EQ(fields.disableServerPassword, c.disable);
        EXPECT_EQ(fields.allServerPassword, c.all != 0);
        EXPECT_EQ(fields.protectedServerPassword, c.protectedFolder != 0);
        EXPECT_EQ(fields.dhcpEnable, c.dhcp != 0);
    }
}

// A 32-character name fills the field with no room for a terminator. Its last character lands at
// offset 31, and ConfigToForm still shows exactly the 32 characters, with nothing taken from the
// bytes that follow.
TEST(ConfigToForm, FullWidthDeviceNameShownWholeAndNothingOfThePassword) {
    const QString name = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    ConfigFields fields = ConfigToForm(defaultConfig());
    fields.deviceName = name;
    ServerConfig config = defaultConfig();
    FormToConfig(fields, config);
    EXPECT_EQ(config.bytes()[ServerConfigLayout::kDeviceName + 31], '5');
    EXPECT_EQ(ConfigToForm(config).deviceName, name);
}
