#pragma once

#include "device/HidBus.h"

#include <functional>
#include <mutex>
#include <string>

namespace talvorn {

// Real devices through hidapi (hidraw on Linux). hidapi hands out unnumbered reports
// without their report-ID byte; this layer restores the 65-byte layout. The library is
// started by the first question put to the bus, not by its construction: a command that
// needs no module (a --version, a packing) never touches the HID layer or its failures.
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
    const std::string &initFailure() const;
    // What a front end says once when the library could not be initialised (empty when it
    // was): three lines, a label, the reason, and what can still be used.
    std::string unavailableNote(bool simulatedListed) const;

    // The text the match strings are searched in: vendor, product and release number.
    static std::string hardwareIdText(unsigned vendorId, unsigned productId, unsigned release);

    // Called once, when the first look for a module finds the library unusable.
    void setUnavailableHandler(std::function<void()> handler) {
        unavailableHandler_ = std::move(handler);
    }

  private:
    // Starts the library on first use; whether it could be.
    bool ready() const;

    mutable std::once_flag initOnce_;
    mutable bool initialised_ = false;
    mutable std::string initFailure_;
    std::function<void()> unavailableHandler_;
    // hidapi keeps the error of its last listing or open in one global: a listing and an
    // open run one at a time (provision opens several modules from several threads).
    std::mutex libraryMutex_;
};

} // namespace talvorn
