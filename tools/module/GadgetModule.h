#pragma once

#include "sim/SimulatedModule.h"
#include "tools/module/UsbGadget.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

namespace talvorn {

// The simulated module behind a HID gadget's character device: every output report the
// host sends arrives there as one read of 64 bytes, and each reply goes back as one
// 64-byte write. Linux only.
class GadgetModule {
  public:
    // Set from signal handlers; the loop looks at them at least every kIdleWakeMs.
    struct Requests {
        std::atomic<bool> stop{false};
        std::atomic<bool> unplug{false};
        std::atomic<bool> plugIn{false};
    };

    struct Options {
        std::string udc;        // empty: the first device controller
        std::string transcript; // every report both ways, one hex line each; empty: none
        std::string imageOut;   // the received image, written at each end-of-image report
        // One line per download, appended once its end-of-image reply is written: the
        // milliseconds from its start report's arrival. Empty: none.
        std::string timingOut;
    };

    static constexpr std::size_t kWireReportSize = kReportSize - 1; // no report ID on the wire
    static constexpr int kIdleWakeMs = 200;
    // A reply the host has not collected by then is dropped rather than held.
    static constexpr int kReplyWriteTimeoutMs = 2000;

    GadgetModule(SimulatedModule &module, UsbGadget &gadget, Options options);
    ~GadgetModule();
    GadgetModule(const GadgetModule &) = delete;
    GadgetModule &operator=(const GadgetModule &) = delete;

    // Binds the gadget and serves reports until a stop request. Throws std::runtime_error
    // when the gadget cannot be bound or its device cannot be opened.
    void run(Requests &requests);

  private:
    void plugIn();
    void pullOut();
    bool openDevice();
    void closeDevice();
    void serve(const std::uint8_t *bytes, std::size_t count);
    bool writeReply(const HidReport &reply);
    void record(const char *direction, const std::uint8_t *bytes, std::size_t count);
    void saveImage();
    void noteDownloadTime();

    SimulatedModule &module_;
    UsbGadget &gadget_;
    Options options_;
    int fd_ = -1;
    bool pulledOut_ = false; // unbound by this program, not from outside
    std::FILE *transcript_ = nullptr;
    std::chrono::steady_clock::time_point startReportAt_;
};

} // namespace talvorn
