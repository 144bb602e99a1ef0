/*
 * Checks the settings file codec. Encoding writes a 36-byte header before the 132-byte record:
 * version 2, the 18-byte tag with its zero, then 13 zero bytes. Decoding applies the loader's
 * rules in order: the tag first, then the version, then a copy of as many record bytes as the file
 * holds. Test files are made by encoding a patterned record and then editing, cutting or
 * lengthening them. Each is decoded over a record with a different pattern, so every byte shows
 * whether it came from the file or was kept. A seeded random run checks the same rules against an
 * oracle built from the bytes alone.
 */
#include "persist/SettingsFileCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace talvorn;
namespace L = SettingsFileLayout;

namespace {

// Formats bytes as upper-case hex pairs separated by single spaces, e.g. {0x02, 0xAB} gives "02
// AB"; records are compared through it so a failure prints the bytes that differ.
std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t b : bytes) {
        static constexpr char digits[] = "0123456789ABCDEF";
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Every byte distinct from its neighbours, so a shifted or partial copy shows.
SettingsRecordBytes patternRecord(std::uint8_t seed) {
    // Byte i is seed + 7 * i modulo 256, e.g. seed 0x11 gives 11 18 1F 26. Two seeds that differ
    // by 0x3D, as 0x40 and 0x03 below, never agree at any index.
    SettingsRecordBytes record;
    for (std::size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return record;
}

// Copies the encoded file into a vector so the tests can resize and edit it.
std::vector<std::uint8_t> fileOf(const SettingsRecordBytes &record) {
    const SettingsFileBytes bytes = EncodeSettingsFile(record);
    return {bytes.begin(), bytes.end()};
}

// Stores the version little-endian in bytes 0 to 3 through its unsigned bits, so -1 becomes FF FF
// FF FF and 256 becomes 00 01 00 00.
void setVersion(std::vector<std::uint8_t> &file, std::int32_t version) {
    const auto bits = static_cast<std::uint32_t>(version);
    for (std::size_t i = 0; i < 4; ++i)
        file[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// Reads four record bytes from L::kRecordHTTPPort as a little-endian signed integer, e.g. 50 00 00
// 00 gives 80.
std::int32_t portOf(const SettingsRecordBytes &record) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t{record[L::kRecordHTTPPort + i]} << (8 * i);
    return static_cast<std::int32_t>(bits);
}

} // namespace

TEST(SettingsFileCodec, WritesVersionTwoTheTagItsZeroAZeroPadThenTheRecord) {
    const SettingsRecordBytes record = patternRecord(0x11);
    const SettingsFileBytes file = EncodeSettingsFile(record);
    // 36 header bytes plus the 132-byte record.
    ASSERT_EQ(file.size(), 168u);
    EXPECT_EQ(hex(std::span(file).first(36)),
              "02 00 00 00 "                                           // FormatVersion
              "54 41 4C 56 4F 52 4E 20 57 65 62 20 53 65 72 76 65 72 " // TALVORN Web Server
              "00 "                                                    // its zero
              "00 00 00 00 00 00 00 00 00 00 00 00 00");               // 23..35 unused
    EXPECT_EQ(hex(std::span(file).subspan(36)), hex(record));
}

TEST(SettingsFileCodec, AppliesTheLoaderRulesInTheirOrder) {
    // Unchanged keeps the starting record, and AllBytes takes the whole record from the file.
    // AllBytesPort80 does the same, then sets bytes 128 to 131 to 80. FirstBytes takes only the
    // first firstBytes bytes from the file.
    enum class Effect { Unchanged, AllBytes, AllBytesPort80, FirstBytes };
    struct Case {
        const char *name;
        std::function<void(std::vector<std::uint8_t> &)> edit;
        SettingsFileCheck check;
        Effect effect;
        std::size_t firstBytes = 0;
    };
    // The size cases mark the boundaries. 23 bytes end the tag's zero and 36 end the header.
    // Record byte i is taken only when the file holds byte 36 + i, so 37 bytes copy 1 and 167 copy
    // 131.
    const Case cases[] = {
        {"current version", [](auto &) {}, SettingsFileCheck::Accepted, Effect::AllBytes},
        {"version 1 forces port 80", [](auto &f) { setVersion(f, 1); }, SettingsFileCheck::Accepted,
         Effect::AllBytesPort80},
        {"version 0", [](auto &f) { setVersion(f, 0); }, SettingsFileCheck::Accepted,
         Effect::AllBytes},
        {"version -1", [](auto &f) { setVersion(f, -1); }, SettingsFileCheck::Accepted,
         Effect::AllBytes},
        {"lowest version", [](auto &f) { setVersion(f, INT32_MIN); }, SettingsFileCheck::Accepted,
         Effect::AllBytes},
        {"version 3", [](auto &f) { setVersion(f, 3); }, SettingsFileCheck::LaterFormat,
         Effect::Unchanged},
        {"version 256 (little-endian)", [](auto &f) { setVersion(f, 256); },
         SettingsFileCheck::LaterFormat, Effect::Unchanged},
        {"highest version", [](auto &f) { setVersion(f, INT32_MAX); },
         SettingsFileCheck::LaterFormat, Effect::Unchanged},
        {"tag in lower case", [](auto &f) { std::memcpy(&f[4], "talvorn web server", 18); },
         SettingsFileCheck::WrongTag, Effect::Unchanged},
        {"tag followed by a letter", [](auto &f) { f[22] = 's'; }, SettingsFileCheck::WrongTag,
         Effect::Unchanged},
        {"tag cut short", [](auto &f) { f[21] = 0; }, SettingsFileCheck::WrongTag,
         Effect::Unchanged},
        {"the tag is checked before the version",
         [](auto &f) {
             // A later version and a wrong tag together must report WrongTag, which shows the tag
             // is judged first.
             setVersion(f, 3);
             f[4] = 't';
         },
         SettingsFileCheck::WrongTag, Effect::Unchanged},
        {"bytes 23 to 35 do not matter", [](auto &f) { std::fill(&f[23], &f[36], 0xA5); },
         SettingsFileCheck::Accepted, Effect::AllBytes},
        {"empty file", [](auto &f) { f.clear(); }, SettingsFileCheck::WrongTag, Effect::Unchanged},
        {"22 bytes: the tag's zero is missing", [](auto &f) { f.resize(22); },
         SettingsFileCheck::WrongTag, Effect::Unchanged},
        {"23 bytes: a whole tag, no record", [](auto &f) { f.resize(23); },
         SettingsFileCheck::Accepted, Effect::Unchanged},
        {"36 bytes: header only", [](auto &f) { f.resize(36); }, SettingsFileCheck::Accepted,
         Effect::Unchanged},
        {"37 bytes", [](auto &f) { f.resize(37); }, SettingsFileCheck::Accepted, Effect::FirstBytes,
         1},
        {"167 bytes", [](auto &f) { f.resize(167); }, SettingsFileCheck::Accepted,
         Effect::FirstBytes, 131},
        {"200 bytes: the rest is ignored", [](auto &f) { f.resize(200, 0xEE); },
         SettingsFileCheck::Accepted, Effect::AllBytes},
    };

    // The file's record and the starting record use different seeds, so every byte of the result
    // shows its source.
    const SettingsRecordBytes inFile = patternRecord(0x40);
    const SettingsRecordBytes before = patternRecord(0x03);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> file = fileOf(inFile);
        c.edit(file);
        SettingsRecordBytes record = before;
        // Exactly sized, so a sanitizer build sees any read past the file.
        EXPECT_EQ(DecodeSettingsFile(file, record), c.check);

        SettingsRecordBytes expected = before;
        switch (c.effect) {
        case Effect::Unchanged:
            break;
        case Effect::AllBytes:
            expected = inFile;
            break;
        case Effect::AllBytesPort80:
            expected = inFile;
            // The port bytes, 128 to 131, become 80 in little-endian order.
            expected[128] = 80;
            expected[129] = expected[130] = expected[131] = 0;
            break;
        case Effect::FirstBytes:
            std::copy_n(inFile.begin(), c.firstBytes, expected.begin());
            break;
        }
        EXPECT_EQ(hex(record), hex(expected));
    }
}

TEST(SettingsFileCodec, VersionOneGetsPort80EvenWhenTheFileLacksThePortField) {
    std::vector<std::uint8_t> file = fileOf(patternRecord(0x22));
    setVersion(file, 1);
    // Only 10 record bytes follow the header, far short of bytes 128 to 131, yet the port must
    // still become 80.
    file.resize(36 + 10);
    SettingsRecordBytes record = patternRecord(0x90);
    ASSERT_EQ(DecodeSettingsFile(file, record), SettingsFileCheck::Accepted);
    EXPECT_EQ(portOf(record), 80);
    EXPECT_EQ(record[10], patternRecord(0x90)[10]) << "bytes the file lacks are kept";
}

// Any bytes at all: never a read outside the file, and the record changes only when the
// header passes, then by exactly the bytes the file carries.
TEST(SettingsFileCodec, RandomFilesNeverChangeTheRecordUnlessTheHeaderPasses) {
    // A fixed seed, so every run draws the same 3000 files and a failing round can be repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> size(0, 4096);
    std::uniform_int_distribution<int> kind(0, 3);
    const SettingsRecordBytes before = patternRecord(0x5A);
    int accepted = 0;

    for (int round = 0; round < 3000; ++round) {
        // One draw in four keeps sizes up to 4096. The rest are shifted down to 0..256, so most
        // files fall near the 23- and 36-byte boundaries. This draw of kind is separate from the
        // one that picks the case below.
        std::vector<std::uint8_t> file(size(random) >> (kind(random) == 0 ? 0 : 4));
        for (auto &b : file)
            b = static_cast<std::uint8_t>(byte(random));
        switch (kind(random)) {
        case 0: // noise only
            break;
        case 1: // a good tag with any version and any tail
            if (file.size() >= 23) {
                // Copies the 18 tag letters and the string's terminating zero into bytes 4 to 22.
                std::memcpy(&file[4], "TALVORN Web Server", 19);
                // A low first version byte and, half the time, a zero top byte. With random middle
                // bytes the version still lands on both sides of 2, and it is negative when the
                // top byte's high bit is set.
                file[0] = static_cast<std::uint8_t>(byte(random) % 4);
                if (byte(random) & 1)
                    file[3] = 0;
            }
            break;
        default: { // a good file, cut or lengthened, with a few flipped bytes
            std::vector<std::uint8_t> good = fileOf(patternRecord(std::uint8_t(round)));
            // Sizes 0 to 259 around the 168-byte file; any added bytes are 0x77.
            good.resize(file.size() % 260, 0x77);
            // Up to two flips of bit 0x20, at positions byte * 17 modulo the size; a flip can
            // change a tag letter's case or a version byte.
            for (int flips = byte(random) % 3; flips > 0 && !good.empty(); --flips)
                good[std::size_t(byte(random) * 17) % good.size()] ^= 0x20;
            file = std::move(good);
        }
        }

        SettingsRecordBytes record = before;
        const SettingsFileCheck check = DecodeSettingsFile(file, record);
        // The oracle needs 23 bytes, the 18 tag letters at byte 4 and a zero at byte 22, and it
        // reads the version little-endian only when the tag passes.
        const bool tagOk = file.size() >= 23 &&
                           std::memcmp(&file[4], "TALVORN Web Server", 18) == 0 && file[22] == 0;
        const std::int32_t version =
            tagOk ? std::int32_t(std::uint32_t(file[0]) | std::uint32_t(file[1]) << 8 |
                                 std::uint32_t(file[2]) << 16 | std::uint32_t(file[3]) << 24)
                  : 0;
        // A refused file must leave the record exactly as it was.
        if (!tagOk || version > 2) {
            ASSERT_NE(check, SettingsFileCheck::Accepted) << "round " << round;
            ASSERT_EQ(record, before) << "round " << round;
            continue;
        }
        ASSERT_EQ(check, SettingsFileCheck::Accepted) << "round " << round;
        ++accepted;
        // The record bytes the file carries: none up to 36 bytes, then size - 36, capped at 132;
        // e.g. 50 bytes carry 14.
        const std::size_t carried =
            file.size() > 36 ? std::min<std::size_t>(file.size() - 36, 132) : 0;
        for (std::size_t i = 0; i < 132; ++i) {
            if (version == 1 && i >= 128)
                continue; // the port, checked below
            ASSERT_EQ(record[i], i < carried ? file[36 + i] : before[i])
                << "round " << round << " byte " << i;
        }
        if (version == 1) {
            ASSERT_EQ(portOf(record), 80);
        }
    }
    // Without enough accepted rounds the copy checks above would rarely run.
    EXPECT_GT(accepted, 300) << "the rounds must reach the record copy often";
}
