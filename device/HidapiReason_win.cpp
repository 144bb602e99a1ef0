// Windows: hidapi keeps the system's message (FormatMessage text, in the user's language)
// for the last failure; errno says nothing about it.
#include "device/HidapiReason.h"

#include <hidapi.h>

#include <windows.h>

namespace talvorn {
namespace {

std::string utf8(const wchar_t *text) {
    if (!text || !*text)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return {};
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(std::size_t(size - 1));
    // FormatMessage ends its text with CR LF.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

} // namespace

std::string HidapiInitFailureReason() {
    const std::string reason = utf8(hid_error(nullptr));
    return reason.empty() || reason == "Success" ? "hid_init failed" : reason;
}

std::string HidapiOpenFailureReason(int) {
    const std::string reason = utf8(hid_error(nullptr));
    return reason.empty() || reason == "Success" ? "the device could not be opened" : reason;
}

} // namespace talvorn
