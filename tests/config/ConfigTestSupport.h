/*
 * Builds the byte fixtures the config tests compare against. Tables written as hex pairs, repeats
 * and quoted ASCII become byte vectors or full reports. Byte spans and reports are turned back
 * into hex strings so that gtest failures show as readable text. A defaults record and a module
 * identity reply serve as common starting points.
 */
#pragma once

#include "config/ConfigBlockLayout.h"
#include "config/ServerConfig.h"
#include "device/HidReport.h"
#include "support/SequencerHarness.h"

#include <QString>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace talvorn::test {

// Bytes from a compact table text: hex pairs ("C0"), repeats ("00*46") and plain
// ASCII runs in single quotes ('TALVORN'), separated by blanks.
inline std::vector<std::uint8_t> bytesFrom(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        if (text[i] == '\'') {
            // A quoted run is copied byte for byte with no escapes, and an unmatched quote throws.
            const std::size_t end = text.find('\'', i + 1);
            if (end == std::string_view::npos)
                throw std::invalid_argument("unterminated text");
            bytes.insert(bytes.end(), text.begin() + i + 1, text.begin() + end);
            i = end + 1;
            continue;
        }
        // A token ends at the next blank or at the end of the text; find returns npos in that
        // case, and min clamps it to the size.
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string token(text.substr(i, end - i));
        const std::size_t star = token.find('*');
        // The part before '*' is hex and the count after it is decimal, so "00*46" gives 46 zero
        // bytes. std::stoul throws on a token that is not a number.
        const auto value =
            static_cast<std::uint8_t>(std::stoul(token.substr(0, star), nullptr, 16));
        const std::size_t count =
            star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
        bytes.insert(bytes.end(), count, value);
        i = end;
    }
    return bytes;
}

// A whole report from a table text; the text must give all 65 bytes.
inline HidReport reportFrom(std::string_view text) {
    const std::vector<std::uint8_t> bytes = bytesFrom(text);
    // Requiring exactly kReportSize bytes means a miscounted table fails here with its count and
    // text, instead of being padded or cut.
    if (bytes.size() != kReportSize)
        throw std::invalid_argument("report table has " + std::to_string(bytes.size()) +
                                    " bytes: " + std::string(text));
    HidReport report{};
    std::copy(bytes.begin(), bytes.end(), report.begin());
    return report;
}

inline std::string hexOf(std::span<const std::uint8_t> bytes) { return toHex(bytes); }

inline std::vector<std::string> hexOf(const std::vector<HidReport> &reports) {
    std::vector<std::string> texts;
    for (const HidReport &report : reports)
        texts.push_back(toHex(report));
    return texts;
}

inline std::vector<std::string> hexOfTables(const std::vector<std::string> &tables) {
    std::vector<std::string> texts;
    // Expected tables go through reportFrom, so they compare with hexOf of the sent reports as
    // equal vectors of strings.
    for (const std::string &table : tables)
        texts.push_back(toHex(reportFrom(table)));
    return texts;
}

inline ServerConfig defaultConfig() {
    ServerConfig config;
    SetConfigDefaults(config);
    return config;
}

// The identity reply of a web-server module.
inline HidReport identityReply() {
    return reportFrom("00 53 00 01 02 00 45 23 01 00 'WS' 00*53");
}

} // namespace talvorn::test
