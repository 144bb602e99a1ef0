#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talvorn {

// A USB gadget with one HID function, made through the kernel's configfs
// (/sys/kernel/config/usb_gadget). Linux only. Everything it creates is removed again by
// the destructor, in reverse order, also after a creation that failed half-way.
class UsbGadget {
  public:
    struct Settings {
        std::string name; // the gadget's folder in configfs
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        std::uint16_t release = 0; // bcdDevice
        std::string manufacturer;
        std::string product;
        std::string serialNumber;
        std::span<const std::uint8_t> reportDescriptor;
        unsigned reportLength = 0; // bytes per report, both directions
    };

    // Throws std::runtime_error naming the file that could not be made or written.
    explicit UsbGadget(const Settings &settings);
    ~UsbGadget();
    UsbGadget(const UsbGadget &) = delete;
    UsbGadget &operator=(const UsbGadget &) = delete;

    // Plugs the gadget into a device controller (an empty name: the first one listed in
    // /sys/class/udc), or pulls it out. Throw std::runtime_error on failure.
    void bind(const std::string &udc);
    void unbind();
    // The controller the gadget is bound to right now; empty when it is not bound (also
    // when someone else unbound it through configfs).
    std::string boundUdc() const;

    // The function's character device (/dev/hidgN); it exists while the gadget is bound.
    std::string devicePath() const;

    // The device controllers this machine has, in name order.
    static std::vector<std::string> deviceControllers();

  private:
    void makeFolder(const std::string &path);
    void makeLink(const std::string &target, const std::string &path);
    void removeAll() noexcept;

    std::string root_;
    std::string function_;
    std::vector<std::string> created_; // folders and links, in creation order
};

} // namespace talvorn
