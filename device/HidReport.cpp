#include "device/HidReport.h"

namespace talvorn {

std::string toHex(const HidReport &report) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(report.size() * 3);
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (i)
            text += ' ';
        text += digits[report[i] >> 4];
        text += digits[report[i] & 0x0F];
    }
    return text;
}

} // namespace talvorn
