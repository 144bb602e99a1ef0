#pragma once

#include <string>

namespace talvorn {

// Why hidapi failed, in words for the log. The system's own reason: errno on POSIX
// systems, hidapi's error text (the system's message) on Windows.

// Why hid_init() failed.
std::string HidapiInitFailureReason();

// Why hid_open_path() failed; savedErrno is errno as it was right after the call.
std::string HidapiOpenFailureReason(int savedErrno);

} // namespace talvorn
