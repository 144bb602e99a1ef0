/*
 * Builds log text for hidapi failures on POSIX: errno when the call set one, else hidapi's own
 * message, else a fixed fallback when both are empty or read Success.
 */
#include "device/HidapiReason.h"

#include <hidapi.h>

#include <cstring>

namespace talvorn {
namespace {

std::string narrow(const wchar_t *text) {
    std::string out;
    // Non-ASCII characters become '?'.
    for (; text && *text; ++text)
        out += (*text < 0x80) ? static_cast<char>(*text) : '?';
    return out;
}

} // namespace

std::string HidapiInitFailureReason() {
    std::string reason = narrow(hid_error(nullptr));
    return reason.empty() || reason == "Success" ? "hid_init failed" : reason;
}

std::string HidapiOpenFailureReason(int savedErrno) {
    std::string reason = narrow(hid_error(nullptr));
    if (savedErrno != 0)
        reason = std::strerror(savedErrno);
    if (reason.empty() || reason == "Success")
        reason = "the device could not be opened";
    return reason;
}

} // namespace talvorn
