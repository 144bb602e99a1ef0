#pragma once

#include "device/HidBus.h"

#include <string>

namespace talvorn {

// Real devices through hidapi (hidraw on Linux). hidapi hands out unnumbered reports
// without their report-ID byte; this layer restores the 65-byte layout.
class HidapiBus final : public HidBus {
public:
    HidapiBus();
    ~HidapiBus() override;
    HidapiBus(const HidapiBus &) = delete;
    HidapiBus &operator=(const HidapiBus &) = delete;

    std::vector<HidInterfaceInfo> enumerate() override;
    OpenResult open(const std::string &path, OpenMode mode) override;

    // Why the HID library could not be initialised; empty when it was. Without it no real
    // device is listed or opened.
    const std::string &initFailure() const { return initFailure_; }
    // What a front end says once when the library could not be initialised (empty when it
    // was): three lines, a label, the reason, and what can still be used.
    std::string unavailableNote(bool simulatedListed) const;

    // The text the match strings are searched in: vendor, product and release number.
    static std::string hardwareIdText(unsigned vendorId, unsigned productId, unsigned release);

private:
    bool initialised_ = false;
    std::string initFailure_;
};

} // namespace talvorn
