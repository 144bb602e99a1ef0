#pragma once

#include "device/HidBus.h"

#include <string>

namespace talvorn {

// Shows one interface of another bus and hides the rest, so the link's usual search
// (running module first, program mode refused, any revision last) finds only the module
// that was picked. Opens go only to that path.
class SingleDeviceBus final : public HidBus {
  public:
    SingleDeviceBus(HidBus &inner, std::string path) : inner_(inner), path_(std::move(path)) {}

    const std::string &path() const { return path_; }

    std::vector<HidInterfaceInfo> enumerate() override {
        std::vector<HidInterfaceInfo> chosen;
        for (HidInterfaceInfo &info : inner_.enumerate())
            if (info.path == path_)
                chosen.push_back(std::move(info));
        return chosen;
    }

    OpenResult open(const std::string &path, OpenMode mode) override {
        if (path != path_)
            return {nullptr, "not the device that was picked"};
        return inner_.open(path, mode);
    }

    ModuleLock::Attempt lockModule(const std::string &path) override {
        return inner_.lockModule(path);
    }

  private:
    HidBus &inner_;
    std::string path_;
};

} // namespace talvorn
