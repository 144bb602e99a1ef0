/*
 * Builds a USB HID gadget in configfs, binds it to a device controller, finds its character device
 * and tears it down again. The constructor mounts configfs if needed, then writes the device IDs
 * and strings, one configuration and one HID function carrying the given report descriptor, and
 * links the function into the configuration. Each folder and link it makes is pushed onto
 * created_. removeAll unbinds and removes those entries in reverse order, both when construction
 * fails and in the destructor. bind, unbind and boundUdc go through the gadget's UDC attribute,
 * and devicePath turns the function's major:minor numbers into a /dev node name.
 */
#include "tools/module/UsbGadget.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace talvorn {
namespace {

constexpr const char *kConfigfs = "/sys/kernel/config";
constexpr const char *kGadgets = "/sys/kernel/config/usb_gadget";
constexpr const char *kEnglish = "0x409"; // string descriptors in US English
constexpr const char *kConfiguration = "c.1";

std::runtime_error failure(const std::string &what, const std::string &path, int code) {
    return std::runtime_error(what + " " + path + ": " + std::strerror(code));
}

// configfs attributes take one write each; a short or failed write is a refusal.
void writeAttribute(const std::string &path, std::span<const char> bytes) {
    // The e flag opens the file close-on-exec, a glibc extension.
    std::FILE *file = std::fopen(path.c_str(), "we");
    if (!file)
        throw failure("cannot open", path, errno);
    const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The first error wins: a short fwrite keeps its errno even if fclose fails afterwards.
    int code = written == bytes.size() ? 0 : errno;
    if (std::fclose(file) != 0 && code == 0)
        code = errno;
    if (code != 0)
        throw failure("cannot write", path, code);
}

void writeText(const std::string &path, const std::string &text) {
    writeAttribute(path, std::span<const char>(text.data(), text.size()));
}

// The value is masked to 16 bits and zero-padded, so 0x200 becomes "0x0200" and 0x12345 becomes
// "0x2345". Seven characters plus the terminator fit in the buffer.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
    return text;
}

// A missing or unreadable file leaves getline with nothing, so the result is the empty string.
// boundUdc and devicePath treat that as unbound or not found.
std::string readFirstLine(const std::string &path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

UsbGadget::UsbGadget(const Settings &settings) {
    namespace fs = std::filesystem;
    if (!fs::is_directory(kGadgets)) {
        // configfs may simply not be mounted yet; without the gadget driver there is no
        // usb_gadget folder even then.
        ::mount("none", kConfigfs, "configfs", 0, nullptr);
        if (!fs::is_directory(kGadgets))
            throw std::runtime_error(std::string("no ") + kGadgets +
                                     " (load the kernel module libcomposite, and a device "
                                     "controller driver such as dummy_hcd)");
    }
    root_ = std::string(kGadgets) + "/" + settings.name;
    // An existing gadget is refused, so removeAll only ever deletes what this object made.
    if (fs::exists(root_))
        throw std::runtime_error("a gadget named " + settings.name + " exists already (" + root_ +
                                 "); remove it or choose another name");
    function_ = root_ + "/functions/hid." + settings.name;
    try {
        makeFolder(root_);
        writeText(root_ + "/idVendor", hex4(settings.vendorId));
        writeText(root_ + "/idProduct", hex4(settings.productId));
        writeText(root_ + "/bcdDevice", hex4(settings.release));
        // 0x0200 declares USB 2.0.
        writeText(root_ + "/bcdUSB", hex4(0x0200));

        const std::string strings = root_ + "/strings/" + kEnglish;
        makeFolder(strings);
        writeText(strings + "/manufacturer", settings.manufacturer);
        writeText(strings + "/product", settings.product);
        writeText(strings + "/serialnumber", settings.serialNumber);

        const std::string config = root_ + "/configs/" + kConfiguration;
        makeFolder(config);
        makeFolder(config + "/strings/" + kEnglish);
        writeText(config + "/strings/" + kEnglish + "/configuration", "HID");
        writeText(config + "/MaxPower", "100");

        makeFolder(function_);
        writeText(function_ + "/protocol", "0");
        writeText(function_ + "/subclass", "0");
        writeText(function_ + "/report_length", std::to_string(settings.reportLength));
        // The descriptor goes in as raw bytes in one write, not as text.
        writeAttribute(
            function_ + "/report_desc",
            std::span<const char>(reinterpret_cast<const char *>(settings.reportDescriptor.data()),
                                  settings.reportDescriptor.size()));
        // The link into the configuration comes last; until it exists, the function is not part of
        // the configuration.
        makeLink(function_, config + "/hid." + settings.name);
    } catch (...) {
        // Partial work is undone before the exception goes on, because no destructor runs for a
        // constructor that throws.
        removeAll();
        throw;
    }
}

UsbGadget::~UsbGadget() {
    removeAll();
}

void UsbGadget::makeFolder(const std::string &path) {
    if (::mkdir(path.c_str(), 0755) != 0)
        throw failure("cannot make", path, errno);
    // The path is recorded only after mkdir succeeds, so removal never touches folders made
    // elsewhere.
    created_.push_back(path);
}

void UsbGadget::makeLink(const std::string &target, const std::string &path) {
    if (::symlink(target.c_str(), path.c_str()) != 0)
        throw failure("cannot link", path, errno);
    created_.push_back(path);
}

void UsbGadget::removeAll() noexcept {
    // Clearing created_ at the end makes a second call, such as the destructor after a failed
    // constructor, do nothing.
    if (created_.empty())
        return;
    try {
        unbind();
    } catch (...) {
        // Removing the configuration below unbinds as well.
    }
    // configfs folders go with rmdir, links with unlink; the kernel's own attribute files
    // inside them go with their folder.
    for (auto it = created_.rbegin(); it != created_.rend(); ++it)
        if (::rmdir(it->c_str()) != 0 && errno == ENOTDIR)
            ::unlink(it->c_str());
    created_.clear();
}

std::vector<std::string> UsbGadget::deviceControllers() {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload turns a missing /sys/class/udc into an empty list instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator("/sys/class/udc", error))
        names.push_back(entry.path().filename().string());
    // Sorting makes the controller chosen by default the alphabetically first, whatever order the
    // directory lists them in.
    std::sort(names.begin(), names.end());
    return names;
}

void UsbGadget::bind(const std::string &udc) {
    std::string name = udc;
    if (name.empty()) {
        const std::vector<std::string> controllers = deviceControllers();
        if (controllers.empty())
            throw std::runtime_error("no USB device controller in /sys/class/udc (load "
                                     "dummy_hcd for one without hardware)");
        name = controllers.front();
    }
    // Writing a controller's name binds the gadget to it; writing to UDC again while bound is up
    // to the kernel.
    writeText(root_ + "/UDC", name + "\n");
}

void UsbGadget::unbind() {
    // Writing an empty line unbinds, and it is skipped when already unbound, so repeated calls
    // write nothing.
    if (!boundUdc().empty())
        writeText(root_ + "/UDC", "\n");
}

std::string UsbGadget::boundUdc() const {
    return readFirstLine(root_ + "/UDC");
}

std::string UsbGadget::devicePath() const {
    // The function's "dev" attribute holds major:minor; the class device's uevent says
    // which name devtmpfs gave the node.
    const std::string numbers = readFirstLine(function_ + "/dev");
    // If dev cannot be read, the numbers are empty, the uevent file does not open, and the result
    // is empty, which openDevice retries.
    std::ifstream uevent("/sys/dev/char/" + numbers + "/uevent");
    for (std::string line; std::getline(uevent, line);)
        if (line.rfind("DEVNAME=", 0) == 0)
            return "/dev/" + line.substr(8);
    return {};
}

} // namespace talvorn
