#pragma once

#include "protocol/BlockingDriver.h"
#include "device/HidBus.h"
#include "device/SingleDeviceBus.h"
#include "modules/ModuleListing.h"

#include <QString>

#include <chrono>
#include <string>

namespace talvorn::cli {

// The conversations with one picked module, one after another, on the caller's thread.
// Only that module is searched for: one unplugged meanwhile is not swapped for another.
class ModuleSession {
  public:
    ModuleSession(HidBus &bus, const std::string &path, Frontend &frontend,
                  std::chrono::milliseconds replyTimeout)
        : bus_(bus, path), driver_(bus_, frontend, replyTimeout) {}

    template <class C> BlockingDriver::Ran<C> run(std::unique_ptr<C> conversation) {
        return driver_.run(std::move(conversation));
    }
    BlockingDriver &driver() { return driver_; }

  private:
    SingleDeviceBus bus_;
    BlockingDriver driver_;
};

// The listing (ModuleEntry, ListModules, IdentifyModule) is the window's module row's too:
// modules/ModuleListing.h.

} // namespace talvorn::cli
