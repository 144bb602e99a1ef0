/*
 * Drives ConfigReadConversation through SequencerHarness with scripted module replies and checks
 * the reports it sends, the record it fills and the MAC text it yields. After the identity reply
 * the read sends an 'r' then an 'R' request for block 0 and for block 1, then an 'M' request. Its
 * callback receives the block number, and the harness records block 1 as the event "config".
 * repliesStoring answers with exactly what ConfigWriteConversation sent, so the write and read
 * layouts are checked against each other. UnpackConfigBlock is also tested directly on a numbered
 * buffer.
 */
#include "ConfigTestSupport.h"

#include "config/ConfigMapping.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <numeric>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// A read that starts from `config` and leaves its record there after every reply; the
// record shown once both blocks are in is the event "config".
struct ReadHarness : SequencerHarness {
    // Tests that must see every byte the read writes replace this record or fill it with a marker
    // before begin().
    ServerConfig config = defaultConfig();
    // The pointer returned by start(), used after each reply to fetch the record and the MAC
    // address.
    ConfigReadConversation *read = nullptr;
    // Stays empty until the last outcome reports done, so a read that is cut off leaves it blank.
    QString mac;

    void begin() {
        read = start(std::make_unique<ConfigReadConversation>(
            config, [this](const ServerConfig &, int blockNumber) {
                // Only block 1 adds the event, so "config" in the event list marks the point where
                // the second block was unpacked.
                if (blockNumber == 1)
                    frontend.events << QStringLiteral("config");
            }));
    }

    void handle(const HidReport &report) {
        reply(report);
        // The record is copied after every reply, not only at the end, so tests that stop part way
        // can inspect a partly filled record.
        config = read->record();
        if (!outcomes.empty() && outcomes.back().done())
            mac = MacAddressText(read->macAddress());
    }
};

// The replies to the four part requests and the MAC request, in order.
using ReadReplies = std::array<HidReport, 5>;

// The whole read, or its first `count` replies after the identity reply.
void runRead(ReadHarness &h, const ReadReplies &replies, std::size_t count = 5) {
    h.begin();
    h.handle(identityReply());
    // Replies past `count` are never sent, which leaves the conversation waiting in its current
    // state.
    for (std::size_t i = 0; i < count; ++i)
        h.handle(replies[i]);
}

// A part as a module returns it: data byte j at reply byte 2 + j.
HidReport partReply(std::span<const std::uint8_t> data) {
    HidReport reply{};
    // Byte 1 carries the reply marker. The data start at byte 2 and are cut to the 63 bytes left
    // in a 65-byte report after those two.
    reply[1] = 'r';
    std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 63), reply.begin() + 2);
    return reply;
}

HidReport block0Reply(std::uint8_t flags, std::uint8_t portHigh, std::uint8_t portLow) {
    const auto data = bytesFrom("55 0A 00 00 02  0A 00 00 01  FF 00 00 00");
    std::vector<std::uint8_t> withTail = data;
    // The flags byte and the port's high and low bytes are appended after the thirteen table
    // bytes.
    withTail.insert(withTail.end(), {flags, portHigh, portLow});
    return partReply(withTail);
}

HidReport macReply(const char *bytes) {
    HidReport reply{};
    // The six MAC bytes follow the 'M' marker from byte 2.
    reply[1] = 'M';
    const auto mac = bytesFrom(bytes);
    std::copy(mac.begin(), mac.end(), reply.begin() + 2);
    return reply;
}

// What a module that keeps each part as written answers: the four data reports of a
// write of `config`, each sent data byte 3 + j returned at reply byte 2 + j.
ReadReplies repliesStoring(const ServerConfig &config) {
    SequencerHarness writer;
    writer.start(std::make_unique<ConfigWriteConversation>(config));
    writer.reply(identityReply());
    // Empty replies are enough to move the write on until it is idle again; every report it sent
    // stays in `sent`.
    while (writer.state() != kIdle)
        writer.reply(HidReport{});
    ReadReplies replies{};
    for (std::size_t part = 0; part < 4; ++part)
        replies[part] = partReply(std::span(writer.sent[2 + part]).subspan(3));
    replies[4] = macReply("02 00 00 12 34 56");
    return replies;
}

} // namespace

// Zeroed part replies still move the read through every request. A zero MAC prints as six "00"
// groups joined by dots.
TEST(ConfigRead, RequestsAfterStartUp) {
    ReadHarness h;
    runRead(h, ReadReplies{});
    EXPECT_EQ(hexOf(h.sent), hexOfTables({"00 53 00*63", "00 72 00 00*62", "00 52 00 00*62",
                                          "00 72 01 00*62", "00 52 01 00*62", "00 4D 52 00*62"}));
    EXPECT_EQ(h.state(), kIdle);
    EXPECT_EQ(h.frontend.events,
              QStringList({"send:S", "log:Appware Version:WS", "log:Serial Number: 74565", "send:r",
                           "send:R", "send:r", "send:R", "config", "send:M"}));
    ASSERT_EQ(h.outcomes.size(), 1u);
    EXPECT_TRUE(h.outcomes[0].done());
    EXPECT_EQ(h.mac, "00.00.00.00.00.00");
}

// The written texts, the protected-folder flag and port 8080 must come back identical as form
// fields. h.config is cleared first so that nothing can survive from the defaults.
TEST(ConfigRead, WhatTheWriteStoredComesBack) {
    ServerConfig written = defaultConfig();
    written.setText(ConfigText::DeviceName, "Lab Module 7");
    written.setText(ConfigText::HTTPUserName, "Veridozov");
    written.setText(ConfigText::HTTPPassword, "Password123");
    written.setText(ConfigText::EthernetName, "EthernetName012");
    written.setFlag(ConfigFlag::ProtectedServerPassword, true);
    written.setHttpPort(8080);

    ReadHarness h;
    h.config = ServerConfig{};
    runRead(h, repliesStoring(written));
    EXPECT_EQ(ConfigToForm(h.config), ConfigToForm(written));
    EXPECT_EQ(h.mac, "02.00.00.12.34.56");
}

TEST(ConfigRead, DefaultRecordReadBackShowsDisabledPasswords) {
    ReadHarness h;
    h.config = ServerConfig{};
    runRead(h, repliesStoring(defaultConfig()));
    const ConfigFields shown = ConfigToForm(h.config);
    EXPECT_EQ(shown, ConfigToForm(defaultConfig()));
    EXPECT_TRUE(shown.disableServerPassword);
    EXPECT_EQ(h.config.httpPort(), 80);
    // The password is read 16 bytes wide, so its bytes 12..15 are the Ethernet name's
    // first four; the text itself ends earlier.
    EXPECT_EQ(hexOf(h.config.textBytes(ConfigText::HTTPPassword)),
              hexOf(bytesFrom("'Marigold' 00*4 'TALV' 00*16")));
}

// Only bits 0, 1 and 2 of the flags byte matter; each becomes 0 or 1 in record bytes 124, 125 and
// 126. For example, 0x06 gives 00 01 01, 0xF8 gives none set, and 0xFF gives all three, while byte
// 127 keeps the 0xAA marker. The port arrives high byte first, so 1F 90 gives 8080.
TEST(ConfigRead, FlagByteAndPort) {
    struct Case {
        std::uint8_t flags, portHigh, portLow;
        const char *flagBytes; // record bytes 124..127
        std::int32_t port;
    };
    const Case cases[] = {
        {0x06, 0x00, 0x50, "00 01 01 AA", 80},   {0x01, 0x00, 0x50, "01 00 00 AA", 80},
        {0xF8, 0x00, 0x50, "00 00 00 AA", 80},   {0xFF, 0x00, 0x50, "01 01 01 AA", 80},
        {0x00, 0x1F, 0x90, "00 00 00 AA", 8080}, {0x00, 0xFF, 0xFF, "00 00 00 AA", 65535},
        {0x00, 0x00, 0x00, "00 00 00 AA", 0},
    };
    for (const Case &c : cases) {
        ReadHarness h;
        h.config.bytes().fill(0xAA);
        // Both parts of block 0 are answered, the second with a zeroed report, and the read stops
        // before block 1.
        runRead(h, {block0Reply(c.flags, c.portHigh, c.portLow)}, 2);
        SCOPED_TRACE(testing::Message() << int(c.flags) << " " << c.port);
        EXPECT_EQ(hexOf(std::span(h.config.bytes()).subspan(124, 4)), c.flagBytes);
        EXPECT_EQ(h.config.httpPort(), c.port);
        EXPECT_EQ(hexOf(std::span(h.config.bytes()).first(12)),
                  "0A 00 00 02 0A 00 00 01 FF 00 00 00");
    }
}

// Each byte prints as two upper-case hex digits with leading zeros kept, and the bytes are joined
// by dots.
TEST(ConfigRead, MacAddressText) {
    struct Case {
        const char *bytes;
        const char *text;
    };
    for (const Case &c : {Case{"0A 1B 2C 3D 4E 5F", "0A.1B.2C.3D.4E.5F"},
                          Case{"00 FF 10 01 A0 0B", "00.FF.10.01.A0.0B"}}) {
        ReadHarness h;
        ReadReplies replies{};
        replies[4] = macReply(c.bytes);
        runRead(h, replies);
        EXPECT_EQ(h.mac, c.text);
    }
}

// The 16 bytes of the user name and password beyond the read width keep the 0x11 marker, and each
// flag byte becomes 01. The port bytes become FF FF 00 00, which is 65535. The 32 0xFF device-name
// bytes have no terminator and show as 32 U+00FF characters.
TEST(ConfigRead, ModuleAnsweringFFEverywhere) {
    ReadHarness h;
    h.config.bytes().fill(0x11);
    HidReport ff;
    ff.fill(0xFF);
    runRead(h, {ff, ff, ff, ff, ff});
    EXPECT_EQ(hexOf(h.config.bytes()),
              hexOf(bytesFrom("FF*12  FF*32  FF*16 11*16  FF*16 11*16  FF*16"
                              "  01 01 01 11  FF FF 00 00")));
    EXPECT_EQ(h.config.text(ConfigText::DeviceName), QString(32, QChar(0xFF)));
    EXPECT_EQ(h.mac, "FF.FF.FF.FF.FF.FF");
}

TEST(ConfigRead, BlockLayoutInTheBuffer) {
    ConfigBlockBuffer block;
    // The block holds 1, 2, 3 and so on, so each record byte's value tells which block offset it
    // came from: offset k arrives as k + 1.
    std::iota(block.begin(), block.end(), std::uint8_t{1});
    ServerConfig config;
    config.bytes().fill(0xEE);
    // Block 1 holds the 32-byte device name from offset 0, then 16 bytes each of user name and
    // password, then the Ethernet name from offset 60. The password's 16 read bytes overlap the
    // Ethernet name's first four, so both spans end up showing 61 to 64 there.
    UnpackConfigBlock(block, 1, config);
    const auto run = [&](std::uint8_t from, std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::iota(bytes.begin(), bytes.end(), from);
        return hexOf(bytes);
    };
    EXPECT_EQ(hexOf(config.textBytes(ConfigText::DeviceName)), run(1, 32));
    EXPECT_EQ(hexOf(config.textBytes(ConfigText::HTTPUserName).first(16)), run(33, 16));
    EXPECT_EQ(hexOf(config.textBytes(ConfigText::HTTPPassword).first(16)), run(49, 16));
    EXPECT_EQ(hexOf(config.textBytes(ConfigText::EthernetName)), run(61, 16));
    // Nothing else moved.
    ServerConfig rest = config;
    // Putting the marker back over exactly the unpacked spans must give an all-0xEE 132-byte
    // record, which shows that no other byte was written.
    for (ConfigText field : {ConfigText::DeviceName, ConfigText::EthernetName})
        std::ranges::fill(rest.textBytes(field), 0xEE);
    for (ConfigText field : {ConfigText::HTTPUserName, ConfigText::HTTPPassword})
        std::ranges::fill(rest.textBytes(field).first(16), 0xEE);
    EXPECT_EQ(hexOf(rest.bytes()), hexOf(bytesFrom("EE*132")));

    // Block numbers -1, 2 and 255 leave the record untouched.
    for (int blockNumber : {-1, 2, 255}) {
        ServerConfig untouched;
        untouched.bytes().fill(0xEE);
        UnpackConfigBlock(block, blockNumber, untouched);
        EXPECT_EQ(hexOf(untouched.bytes()), hexOf(bytesFrom("EE*132"))) << blockNumber;
    }
}

TEST(ConfigRead, CutOffAfterBlockZeroChangedOnlyAddressesFlagsAndPort) {
    ReadHarness h;
    // 0x07 sets all three flags and 1F 90 gives 8080. Block 1 is never answered, so the texts keep
    // their defaults and no "config" event appears.
    runRead(h, {block0Reply(0x07, 0x1F, 0x90), HidReport{}}, 2);
    EXPECT_EQ(h.state(), kReadBlock1First);
    ServerConfig expected = defaultConfig();
    std::ranges::copy(bytesFrom("0A 00 00 02 0A 00 00 01 FF 00 00 00"), expected.bytes().begin());
    for (ConfigFlag flag : {ConfigFlag::DHCPEnable, ConfigFlag::AllServerPassword,
                            ConfigFlag::ProtectedServerPassword})
        expected.setFlag(flag, true);
    expected.setHttpPort(8080);
    EXPECT_EQ(hexOf(h.config.bytes()), hexOf(expected.bytes()));
    EXPECT_FALSE(h.frontend.events.contains("config"));
}

// The reply differs from the identity reply at byte 4 (03 instead of 02). The conversation
// therefore ends after its single request with NotWebServer, and the record is left unchanged.
TEST(ConfigRead, WrongIdentityLeavesTheRecord) {
    ReadHarness h;
    h.begin();
    h.handle(reportFrom("00 53 00 01 03 00*60"));
    EXPECT_EQ(h.state(), kIdle);
    ASSERT_EQ(h.outcomes.size(), 1u);
    EXPECT_EQ(h.outcomes[0].failure, ConversationFailure::NotWebServer);
    EXPECT_EQ(h.sent.size(), 1u);
    EXPECT_EQ(h.frontend.errors, QStringList{"Application is not a TALVORN Web Server"});
    EXPECT_EQ(hexOf(h.config.bytes()), hexOf(defaultConfig().bytes()));
}

