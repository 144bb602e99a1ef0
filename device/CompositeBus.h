#pragma once

#include "device/HidBus.h"

#include <map>
#include <mutex>
#include <vector>

namespace talvorn {

// Lists the interfaces of several buses in turn; an open goes to the bus that listed
// the path. Used to put a simulated module beside the real devices.
class CompositeBus final : public HidBus {
  public:
    explicit CompositeBus(std::vector<HidBus *> buses) : buses_(std::move(buses)) {}

    std::vector<HidInterfaceInfo> enumerate() override {
        std::vector<HidInterfaceInfo> all;
        std::map<std::string, HidBus *> owners;
        for (HidBus *bus : buses_)
            for (HidInterfaceInfo &info : bus->enumerate()) {
                owners.emplace(info.path, bus);
                all.push_back(std::move(info));
            }
        const std::lock_guard lock(mutex_);
        owners_ = std::move(owners);
        return all;
    }

    OpenResult open(const std::string &path, OpenMode mode) override {
        if (HidBus *bus = listedOwner(path)) {
            OpenResult opened = bus->open(path, mode);
            if (opened.handle)
                return opened;
        }
        // Not listed last time, or gone from there: the buses are asked afresh.
        if (HidBus *bus = searchOwner(path))
            return bus->open(path, mode);
        return {nullptr, "no such device"};
    }

    ModuleLock::Attempt lockModule(const std::string &path) override {
        HidBus *bus = listedOwner(path);
        if (!bus)
            bus = searchOwner(path);
        return bus ? bus->lockModule(path) : ModuleLock::acquire(path);
    }

  private:
    // The bus that listed `path` in the last listing. An open and a lock follow a listing;
    // listing the system's devices again for each would read every device's descriptors
    // again, three times more per command.
    HidBus *listedOwner(const std::string &path) {
        const std::lock_guard lock(mutex_);
        const auto found = owners_.find(path);
        return found == owners_.end() ? nullptr : found->second;
    }

    HidBus *searchOwner(const std::string &path) {
        for (HidBus *bus : buses_)
            for (const HidInterfaceInfo &info : bus->enumerate())
                if (info.path == path)
                    return bus;
        return nullptr;
    }

    std::vector<HidBus *> buses_;
    std::mutex mutex_; // the window lists on a worker thread and opens on its own
    std::map<std::string, HidBus *> owners_;
};

} // namespace talvorn
