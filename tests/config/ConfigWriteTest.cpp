/*
 * Drives a whole configuration write through SequencerHarness and pins every outgoing report byte
 * for byte. runWrite starts a ConfigWriteConversation, answers the start report with an identity
 * reply, then answers each later state with whatever a ReplyFor builds until the state leaves the
 * write range. Expected reports are hex tables: 'text' stands for its bytes and XX*n repeats a
 * byte n times, so each report comes to 65 bytes. Both sides are compared as hex, so a failure
 * prints the differing bytes.
 */
#include "ConfigTestSupport.h"

#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"

#include <gtest/gtest.h>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

using ReplyFor = std::function<HidReport(std::uint32_t state)>;

// The default reply is an all-zero report. The write still completes because no reply after the
// identity is examined.
HidReport emptyReply(std::uint32_t) {
    return HidReport{};
}

// One whole write: the start report, the identity reply, then one reply per state
// until the sequencer is idle (or stops after `lastState`).
void runWrite(SequencerHarness &h, const ServerConfig &config, const ReplyFor &replyFor = emptyReply,
              std::uint32_t lastState = kWriteDone) {
    h.start(std::make_unique<ConfigWriteConversation>(config));
    h.reply(identityReply());
    // The loop runs only while the state lies between kWriteBlock0First and lastState. Reaching
    // kIdle, or passing lastState, ends it without another reply.
    while (h.state() >= kWriteBlock0First && h.state() <= lastState)
        h.reply(replyFor(h.state()));
}

// Seven reports, in order: S, E, a d/D pair for block 0, a d/D pair for block 1, then Z. Byte 2 of
// each block report is the block number.
const std::vector<std::string> kDefaultWrite = {
    "00 53 00*63",
    "00 45 00*63",
    "00 64 00 55 C0 A8 00 06 C0 A8 00 01 FF FF FF 00 00 00 50 00*46",
    "00 44 00 FF*62",
    "00 64 01 'TALVORN' 00*24 00 'User' 00*12 FF*14",
    "00 44 01 'Marigold' 00*4 'TALVORN' 00*9 00*3 00 'User' 00*12 FF*14",
    "00 5A 01 'Marigold' 00*4 'TALVORN' 00*9 00*3 00 'User' 00*12 FF*14",
};

} // namespace

// The identity's version and serial are logged between S and E. "Data downloaded" is logged only
// after Z, and exactly one outcome is recorded, which is done.
TEST(ConfigWrite, DefaultRecordAfterStartUp) {
    SequencerHarness h;
    runWrite(h, defaultConfig());
    EXPECT_EQ(hexOf(h.sent), hexOfTables(kDefaultWrite));
    EXPECT_EQ(h.state(), kIdle);
    ASSERT_EQ(h.outcomes.size(), 1u);
    EXPECT_TRUE(h.outcomes[0].done());
    EXPECT_EQ(h.frontend.events,
              QStringList({"send:S", "log:Appware Version:WS", "log:Serial Number: 74565", "send:E",
                           "send:d", "send:D", "send:d", "send:D", "send:Z", "log:Data downloaded"}));
}

TEST(ConfigWrite, RepliesAfterTheIdentityAreNotExamined) {
    SequencerHarness h;
    // Each state gets a different fill (state times 17). If any reply were checked, these changing
    // bytes would alter the reports sent or raise an error.
    runWrite(h, defaultConfig(), [](std::uint32_t state) {
        HidReport reply;
        reply.fill(static_cast<std::uint8_t>(state * 17));
        reply[2] = 0; // an identity check here would fail on bytes 3 and 4
        return reply;
    });
    EXPECT_EQ(hexOf(h.sent), hexOfTables(kDefaultWrite));
    EXPECT_TRUE(h.frontend.errors.isEmpty());
}

// Block-0 report bytes 16..18 hold a flag byte and the port. From these cases, DHCP is bit 0 (1),
// protected-folder password bit 1 (2) and all-server password bit 2 (4): 1,1,0 gives 05 and 1,1,1
// gives 07. The port goes out high byte first: 8080 = 0x1F90 is sent as 1F 90, and 0x12345 keeps
// only 23 45.
TEST(ConfigWrite, FlagByteAndPortInBlockZero) {
    struct Case {
        std::uint8_t dhcp, all, protectedFolder;
        std::int32_t port;
        const char *flagsAndPort; // report bytes 16..18
    };
    const Case cases[] = {
        {1, 1, 0, 80, "05 00 50"},      {0, 0, 1, 80, "02 00 50"},
        {1, 1, 1, 80, "07 00 50"},      {0, 2, 0, 80, "04 00 50"}, // any non-zero byte is set
        {0, 0, 0, 8080, "00 1F 90"},    {0, 0, 0, 65534, "00 FF FE"},
        {0, 0, 0, 0x12345, "00 23 45"}, // only bits 0..15 travel
    };
    for (const Case &c : cases) {
        ServerConfig config = defaultConfig();
        config.bytes()[ServerConfigLayout::kDHCPEnable] = c.dhcp;
        config.bytes()[ServerConfigLayout::kAllServerPassword] = c.all;
        config.bytes()[ServerConfigLayout::kProtectedServerPassword] = c.protectedFolder;
        config.setHttpPort(c.port);
        SequencerHarness h;
        runWrite(h, config);
        // Each run must send exactly seven reports; index 2 is the block-0 d report.
        ASSERT_EQ(h.sent.size(), 7u);
        EXPECT_EQ(toHex(h.sent[2]),
                  toHex(reportFrom(std::string("00 64 00 55 C0 A8 00 06 C0 A8 00 01 FF FF FF 00 ") +
                                   c.flagsAndPort + " 00*46")))
            << c.flagsAndPort;
    }
}

// Block 1 goes out as sent[4] (d) and sent[5] (D). A 32-character device name is sent as 31
// characters and a NUL. Its last bytes reappear in the second part as '234' 00, after 12 password
// bytes and the Ethernet name.
TEST(ConfigWrite, NamesInBlockOne) {
    struct Case {
        const char *name;
        std::function<void(ServerConfig &)> edit;
        const char *firstPart;
        const char *secondPart;
    };
    const Case cases[] = {
        {"DeviceNameOf32SendsThirtyOneAndATerminator",
         [](ServerConfig &c) {
             c.setText(ConfigText::DeviceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
         },
         "00 64 01 'ABCDEFGHIJKLMNOPQRSTUVWXYZ01234' 00 'User' 00*12 FF*14",
         "00 44 01 'Marigold' 00*4 'TALVORN' 00*9 '234' 00 'User' 00*12 FF*14"},
        {"PasswordOf11HasItsNulAtByte14",
         [](ServerConfig &c) { c.setText(ConfigText::HTTPPassword, "Password123"); },
         "00 64 01 'TALVORN' 00*24 00 'User' 00*12 FF*14",
         "00 44 01 'Password123' 00 'TALVORN' 00*9 00*3 00 'User' 00*12 FF*14"},
        {"AnnAfterVeridozovSendsTheOldTail",
         [](ServerConfig &c) {
             // Storing Ann over Veridozov leaves 'dozov' behind Ann's NUL in the record. Those
             // tail bytes go out to the module in both parts.
             c.setText(ConfigText::HTTPUserName, "Veridozov");
             c.setText(ConfigText::HTTPUserName, "Ann");
         },
         "00 64 01 'TALVORN' 00*24 00 'Ann' 00 'dozov' 00*7 FF*14",
         "00 44 01 'Marigold' 00*4 'TALVORN' 00*9 00*3 00 'Ann' 00 'dozov' 00*7 FF*14"},
        {"FullEthernetNameAndLongPasswordCut",
         [](ServerConfig &c) {
             // A 16-character Ethernet name has no NUL and runs straight into the bytes after it.
             // The 19-character password shows only its first 12 bytes in this report.
             c.setText(ConfigText::EthernetName, "EthernetName0123");
             c.setText(ConfigText::HTTPPassword, "ABCDEFGHIJKLMNOPQRS");
         },
         "00 64 01 'TALVORN' 00*24 00 'User' 00*12 FF*14",
         "00 44 01 'ABCDEFGHIJKL' 'EthernetName0123' 00*3 00 'User' 00*12 FF*14"},
    };
    for (const Case &c : cases) {
        ServerConfig config = defaultConfig();
        c.edit(config);
        SequencerHarness h;
        runWrite(h, config);
        ASSERT_EQ(h.sent.size(), 7u);
        EXPECT_EQ(toHex(h.sent[4]), toHex(reportFrom(c.firstPart))) << c.name;
        EXPECT_EQ(toHex(h.sent[5]), toHex(reportFrom(c.secondPart))) << c.name;
    }
}

// Both writes share one harness. The S, E and block-0 d reports overwrite only their leading
// bytes, so their tails repeat what the first write's Z report left there: its block byte 01 and
// the first configuration's names.
TEST(ConfigWrite, SecondWriteRepeatsBytesOfTheFirst) {
    ServerConfig first = defaultConfig();
    first.setText(ConfigText::DeviceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    first.setText(ConfigText::EthernetName, "EthernetName0123");
    first.setText(ConfigText::HTTPUserName, "Veridozov");
    SequencerHarness h;
    runWrite(h, first);
    // Only the log of sent reports is cleared; the harness stays, so the bytes the first write
    // left behind remain.
    h.sent.clear();
    runWrite(h, defaultConfig());

    const std::string leftOver =
        "'Marigold' 00*4 'EthernetName0123' '234' 00 'Veridozov' 00*7 FF*14";
    std::vector<std::string> expected = kDefaultWrite;
    expected[0] = "00 53 01 " + leftOver;
    expected[1] = "00 45 01 " + leftOver;
    expected[2] = "00 64 00 55 C0 A8 00 06 C0 A8 00 01 FF FF FF 00 00 00 50"
                  " 'rnetName0123' '234' 00 'Veridozov' 00*7 FF*14";
    EXPECT_EQ(hexOf(h.sent), hexOfTables(expected));
}

