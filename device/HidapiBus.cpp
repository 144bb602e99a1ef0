/*
 * Puts hidapi behind HidBus: ready() starts the library on first use, and every public call goes
 * through it. A failed start therefore gives an empty listing, and opens that fail with the stored
 * reason. Listing and opening share one mutex, and each handle owns its hid_device through a
 * deleter that closes it.
 */
#include "device/HidapiBus.h"

#include "device/HidapiReason.h"

#include <hidapi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace talvorn {
namespace {

struct HidDeviceCloser {
    void operator()(hid_device *device) const { hid_close(device); }
};
using HidDevicePtr = std::unique_ptr<hid_device, HidDeviceCloser>;

class HidapiHandle final : public HidHandle {
  public:
    explicit HidapiHandle(HidDevicePtr device) : device_(std::move(device)) {}

    int write(const HidReport &report) override {
        return hid_write(device_.get(), report.data(), report.size());
    }

    int read(HidReport &buffer, int timeoutMs) override {
        // Unnumbered reports arrive without the report-ID byte: place them at 1..64.
        std::array<unsigned char, kReportSize - 1> data{};
        // Asks for at most 64 bytes, so n + 1 never exceeds the 65-byte buffer; a full 64-byte
        // report returns 65.
        const int n = hid_read_timeout(device_.get(), data.data(), data.size(), timeoutMs);
        if (n <= 0)
            return n < 0 ? -1 : 0;
        buffer[0] = 0;
        std::memcpy(buffer.data() + 1, data.data(), static_cast<std::size_t>(n));
        return n + 1;
    }

  private:
    HidDevicePtr device_;
};

} // namespace

HidapiBus::HidapiBus() = default;

bool HidapiBus::ready() const {
    bool firstFailure = false;
    // call_once lets exactly one caller start the library; concurrent callers wait for it, and
    // later callers only read the stored result.
    std::call_once(initOnce_, [&] {
        initialised_ = hid_init() == 0;
        if (!initialised_) {
            initFailure_ = HidapiInitFailureReason();
            firstFailure = true;
        }
    });
    // Outside the once: the handler may ask for the note, which asks this again.
    if (firstFailure && unavailableHandler_)
        unavailableHandler_();
    return initialised_;
}

const std::string &HidapiBus::initFailure() const {
    ready();
    return initFailure_;
}

std::string HidapiBus::unavailableNote(bool simulatedListed) const {
    if (ready())
        return {};
    return "USB HID devices cannot be used:\n" + initFailure_ + "\n" +
           (simulatedListed ? "Only the simulated module is listed." : "No module can be found.");
}

// hid_exit runs only after a successful start; a bus that was never asked anything never started
// hidapi.
HidapiBus::~HidapiBus() {
    if (initialised_)
        hid_exit();
}

std::string HidapiBus::hardwareIdText(unsigned vendorId, unsigned productId, unsigned release) {
    char text[64];
    // Each value is masked to 16 bits so every field prints as exactly four hex digits; vendor
    // 0x4D8 gives VID_04D8.
    std::snprintf(text, sizeof text, "HID\\VID_%04X&PID_%04X&REV_%04X", vendorId & 0xFFFF,
                  productId & 0xFFFF, release & 0xFFFF);
    return text;
}

std::vector<HidInterfaceInfo> HidapiBus::enumerate() {
    std::vector<HidInterfaceInfo> list;
    if (!ready())
        return list;
    const std::lock_guard lock(libraryMutex_);
    // Zero vendor and product ask for every HID device; the caller does the match against the
    // module.
    hid_device_info *all = hid_enumerate(0, 0);
    for (const hid_device_info *info = all; info; info = info->next) {
        list.push_back({{hardwareIdText(info->vendor_id, info->product_id, info->release_number)},
                        info->path ? info->path : ""});
    }
    hid_free_enumeration(all);
    return list;
}

OpenResult HidapiBus::open(const std::string &path, OpenMode) {
    if (!ready())
        return {nullptr, "the HID library could not be initialised: " + initFailure_};
    const std::lock_guard lock(libraryMutex_);
    // errno is cleared first so a value left by an earlier call is not reported as this open's
    // reason.
    errno = 0;
    HidDevicePtr device(hid_open_path(path.c_str()));
    if (!device) {
        return {nullptr, HidapiOpenFailureReason(errno)};
    }
    return {std::make_unique<HidapiHandle>(std::move(device)), {}};
}

} // namespace talvorn
