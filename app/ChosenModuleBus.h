#pragma once

#include "device/HidBus.h"

#include <string>

namespace talvorn {

// The window's view of the bus: every module, only the one the user sees chosen, or none
// (the chosen one is unplugged). The link's usual search runs on it, so a command never
// reaches a module other than the chosen one.
class ChosenModuleBus final : public HidBus {
  public:
    explicit ChosenModuleBus(HidBus &inner) : inner_(inner) {}

    void showAll() { shown_ = Shown::All; }
    void showOnly(std::string path) {
        shown_ = Shown::One;
        path_ = std::move(path);
    }
    void showNone() { shown_ = Shown::None; }

    std::vector<HidInterfaceInfo> enumerate() override {
        if (shown_ == Shown::None)
            return {};
        std::vector<HidInterfaceInfo> listed = inner_.enumerate();
        if (shown_ == Shown::One)
            std::erase_if(listed,
                          [this](const HidInterfaceInfo &info) { return info.path != path_; });
        return listed;
    }

    OpenResult open(const std::string &path, OpenMode mode) override {
        if (shown_ == Shown::None || (shown_ == Shown::One && path != path_))
            return {nullptr, "not the module chosen in the window"};
        return inner_.open(path, mode);
    }

    ModuleLock::Attempt lockModule(const std::string &path) override {
        return inner_.lockModule(path);
    }

  private:
    enum class Shown { All, One, None };
    HidBus &inner_;
    Shown shown_ = Shown::All;
    std::string path_;
};

} // namespace talvorn
