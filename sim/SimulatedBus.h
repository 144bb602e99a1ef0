#pragma once

#include "device/HidBus.h"
#include "sim/SimulatedModule.h"

#include <functional>
#include <memory>
#include <mutex>

namespace talvorn {

// A bus of simulated devices. Each listed device normally stands for a simulated module;
// a device without one, or with an open error, lists but cannot be opened.
class SimulatedBus final : public HidBus {
  public:
    struct Device {
        std::vector<std::string> hardwareIds;
        std::string path;
        std::shared_ptr<SimulatedModule> module; // may be null
        std::string openError;                   // non-empty: every open fails with it
        // The lock of each conversation (a state file's); none: nothing to lock.
        std::function<ModuleLock::Attempt()> lock = nullptr;
    };

    // The hardware-ID text of the module at a revision, as the real bus forms it.
    static std::string hardwareId(unsigned revision);

    // Where --simulate's module is listed.
    static constexpr const char *kModulePath = "sim:talvorn-0";

    // Adds a module of the given revision and returns it.
    std::shared_ptr<SimulatedModule> addModule(unsigned revision = 3,
                                               const std::string &path = kModulePath);
    // Gives the device at `path` the lock of its conversations.
    void setLock(const std::string &path, std::function<ModuleLock::Attempt()> lock);
    void addDevice(Device device);
    void clear();

    std::vector<HidInterfaceInfo> enumerate() override;
    OpenResult open(const std::string &path, OpenMode mode) override;
    // Refused while the module is held by another program (a fault it can be given).
    ModuleLock::Attempt lockModule(const std::string &path) override;

  private:
    std::mutex mutex_;
    std::vector<Device> devices_;
};

} // namespace talvorn
