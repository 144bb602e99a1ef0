/*
 * Converts between QString and Windows-1252 bytes. Bytes 0x80..0x9F go through a lookup table, and
 * every other byte keeps its own code point. encode reverses decode over that table. toAnsi
 * encodes one UTF-16 unit at a time, and fromAnsiZ cuts the input at the first zero byte before
 * handing it to fromAnsi.
 */
#include "base/AnsiText.h"

#include <algorithm>
#include <array>

namespace talvorn {
namespace {

// 0x80..0x9F of Windows-1252; 0 marks the five unassigned bytes, which map to C1 controls.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t decode(std::uint8_t byte) {
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t mapped = kHighControls[byte - 0x80];
        // A zero entry keeps the byte's own value: 0x81 decodes to U+0081, while 0x80 decodes to
        // U+20AC.
        return mapped ? mapped : char16_t(byte);
    }
    return char16_t(byte);
}

char encode(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        // Zero entries count as their own byte here, so U+0081 encodes back to 0x81 and a round
        // trip keeps every byte.
        const char16_t mapped = kHighControls[i] ? kHighControls[i] : char16_t(0x80 + i);
        if (mapped == unit)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray toAnsi(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is one character outside the code page: one '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append(encode(c.unicode()));
    }
    return out;
}

QString fromAnsi(const std::uint8_t *bytes, std::size_t count) {
    QString out;
    out.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        out.append(QChar(decode(bytes[i])));
    return out;
}

QString fromAnsiZ(const std::uint8_t *bytes, std::size_t maxCount) {
    // With no zero byte in range, find returns the range's end and all maxCount bytes are decoded.
    const std::uint8_t *end = std::find(bytes, bytes + maxCount, std::uint8_t{0});
    return fromAnsi(bytes, static_cast<std::size_t>(end - bytes));
}

} // namespace talvorn
