#pragma once

#include "device/HidBus.h"

#include <vector>

namespace talvorn {

// Lists the interfaces of several buses in turn; an open goes to the bus that listed
// the path. Used to put a simulated module beside the real devices.
class CompositeBus final : public HidBus {
public:
    explicit CompositeBus(std::vector<HidBus *> buses) : buses_(std::move(buses)) {}

    std::vector<HidInterfaceInfo> enumerate() override {
        std::vector<HidInterfaceInfo> all;
        for (HidBus *bus : buses_)
            for (HidInterfaceInfo &info : bus->enumerate())
                all.push_back(std::move(info));
        return all;
    }

    OpenResult open(const std::string &path, OpenMode mode) override {
        for (HidBus *bus : buses_)
            for (const HidInterfaceInfo &info : bus->enumerate())
                if (info.path == path)
                    return bus->open(path, mode);
        return {nullptr, "no such device"};
    }

    ModuleLock::Attempt lockModule(const std::string &path) override {
        for (HidBus *bus : buses_)
            for (const HidInterfaceInfo &info : bus->enumerate())
                if (info.path == path)
                    return bus->lockModule(path);
        return ModuleLock::acquire(path);
    }

private:
    std::vector<HidBus *> buses_;
};

} // namespace talvorn
