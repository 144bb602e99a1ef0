#pragma once

#include "device/HidBus.h"
#include "sim/SimulatedModule.h"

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
        std::string openError;                    // non-empty: every open fails with it
    };

    // The hardware-ID text of the module at a revision, as the real bus forms it.
    static std::string hardwareId(unsigned revision);

    // Adds a module of the given revision and returns it.
    std::shared_ptr<SimulatedModule> addModule(unsigned revision = 3,
                                               const std::string &path = "sim:talvorn-0");
    void addDevice(Device device);
    void clear();

    std::vector<HidInterfaceInfo> enumerate() override;
    OpenResult open(const std::string &path, OpenMode mode) override;

private:
    std::mutex mutex_;
    std::vector<Device> devices_;
};

} // namespace talvorn
