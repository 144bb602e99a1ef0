/*
 * Implements the simulated bus: the device list is guarded by one mutex, and every opened handle
 * forwards its writes and reads to its SimulatedModule. A handle records the module's generation
 * when it is opened and passes it with every write and read. Listing hides unplugged modules and
 * shows a module in program mode under the revision-1 hardware ID. Locking consults the device's
 * in-use fault first, then its own lock function if any, else the ordinary module lock for the
 * path.
 */
#include "sim/SimulatedBus.h"

#include <cstdio>

namespace talvorn {
namespace {

class SimulatedHandle final : public HidHandle {
  public:
    SimulatedHandle(std::shared_ptr<SimulatedModule> module, OpenMode mode)
        : module_(std::move(module)), mode_(mode), generation_(module_->generation()) {}

    int write(const HidReport &report) override {
        // A handle opened for reading refuses writes, and one opened for writing refuses reads;
        // both return -1.
        if (mode_ != OpenMode::Write)
            return -1;
        // On success the whole report counts as written.
        return module_->receive(generation_, report) ? static_cast<int>(report.size()) : -1;
    }

    int read(HidReport &buffer, int timeoutMs) override {
        if (mode_ != OpenMode::Read)
            return -1;
        return module_->read(generation_, buffer, timeoutMs);
    }

    void interruptRead() override { module_->wakeReaders(); }

  private:
    std::shared_ptr<SimulatedModule> module_;
    OpenMode mode_;
    int generation_;
};

} // namespace

std::string SimulatedBus::hardwareId(unsigned revision) {
    char text[64];
    // The revision is cut to 16 bits and printed as four hex digits: revision 3 gives REV_0003.
    std::snprintf(text, sizeof text, "HID\\VID_04D8&PID_FD37&REV_%04X", revision & 0xFFFF);
    return text;
}

std::shared_ptr<SimulatedModule> SimulatedBus::addModule(unsigned revision,
                                                         const std::string &path) {
    auto module = std::make_shared<SimulatedModule>();
    addDevice({{hardwareId(revision)}, path, module, {}});
    return module;
}

void SimulatedBus::addDevice(Device device) {
    const std::lock_guard lock(mutex_);
    devices_.push_back(std::move(device));
}

void SimulatedBus::setLock(const std::string &path, std::function<ModuleLock::Attempt()> lock) {
    const std::lock_guard guard(mutex_);
    // Every device at that path gets the lock; when no device matches, nothing changes.
    for (Device &device : devices_)
        if (device.path == path)
            device.lock = lock;
}

void SimulatedBus::clear() {
    const std::lock_guard lock(mutex_);
    devices_.clear();
}

std::vector<HidInterfaceInfo> SimulatedBus::enumerate() {
    const std::lock_guard lock(mutex_);
    std::vector<HidInterfaceInfo> list;
    for (const Device &device : devices_) {
        // Unplugged modules are left out, but a device without a module is still listed.
        if (device.module && !device.module->pluggedIn())
            continue;
        // In program mode the module lists under the revision-1 ID instead of its own IDs.
        if (device.module && device.module->programMode())
            list.push_back({{hardwareId(1)}, device.path, true});
        else
            list.push_back({device.hardwareIds, device.path, true});
    }
    return list;
}

OpenResult SimulatedBus::open(const std::string &path, OpenMode mode) {
    const std::lock_guard lock(mutex_);
    for (const Device &device : devices_) {
        if (device.path != path)
            continue;
        // The open error is checked before the module, so a device given one fails with it even
        // when it has no module.
        if (!device.openError.empty())
            return {nullptr, device.openError};
        if (!device.module || !device.module->pluggedIn())
            return {nullptr, "No such device"};
        return {std::make_unique<SimulatedHandle>(device.module, mode), {}};
    }
    return {nullptr, "No such device"};
}

ModuleLock::Attempt SimulatedBus::lockModule(const std::string &path) {
    std::function<ModuleLock::Attempt()> lock;
    {
        const std::lock_guard guard(mutex_);
        for (const Device &device : devices_) {
            if (device.path != path)
                continue;
            // The in-use fault refuses at once, with an empty lock and the flag set, without
            // calling any lock function.
            if (device.module && device.module->heldByAnotherProgram())
                return {ModuleLock(), true};
            lock = device.lock;
            break;
        }
    }
    // Outside the bus's own lock: taking a state file's lock loads the file. A module
    // without one is locked as any module is (a test's module may sit at a file's path).
    return lock ? lock() : ModuleLock::acquire(path);
}

} // namespace talvorn
