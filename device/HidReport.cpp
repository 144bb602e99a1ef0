/*
 * Turns bytes into upper-case hex pairs for logging reports, with one blank between pairs.
 */
#include "device/HidReport.h"

namespace talvorn {

std::string toHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += ' ';
        // High nibble first, so 0x3C gives '3' then 'C'.
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace talvorn
