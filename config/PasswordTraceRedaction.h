#pragma once

#include "device/ReportTrace.h"

#include <array>
#include <map>
#include <string>

namespace talvorn {

// Keeps the web server's password out of report traces, which users attach to problem
// reports. It travels in the configuration write's block 1 second part and comes back in
// the read's reply for that part; and since the transmit report is never cleared, later
// reports still carry the written bytes where nothing has overwritten them yet.
class PasswordTraceRedaction final : public TraceRedaction {
  public:
    Hidden outgoing(const std::string &path, std::span<const std::uint8_t> report) override;
    Hidden incoming(const std::string &path, std::span<const std::uint8_t> report) override;

  private:
    struct Device {
        // What the last password write put at each of its report bytes, and whether
        // every report since has kept it there.
        std::array<std::uint8_t, kReportSize> written{};
        std::bitset<kReportSize> stale;
        bool replyCarriesPassword = false; // the last request asked for block 1's second part
    };
    std::map<std::string, Device> devices_;
};

} // namespace talvorn
