#pragma once

#include "protocol/BlockingDriver.h"
#include "device/HidBus.h"
#include "device/SingleDeviceBus.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// One module attached, as `list` shows it.
struct ModuleEntry {
    enum class Mode { Running, ProgramMode, Other };

    std::string path;
    std::optional<unsigned> revision; // from the hardware ID
    Mode mode = Mode::Other;

    // From a start exchange; never made with a module in program mode.
    bool identified = false;
    bool webServer = false;
    std::uint32_t serialNumber = 0;
    QString appwareVersion;
    QString problem; // why there is no identity
};

// Every interface whose first hardware-ID text names the module (any revision), in the
// bus's order, as the link's search sees them.
std::vector<ModuleEntry> ListModules(HidBus &bus);

// Makes the start exchange with a module not in program mode and notes its identity, or
// why there is none. The module is closed again afterwards.
void IdentifyModule(HidBus &bus, ModuleEntry &entry, std::chrono::milliseconds replyTimeout);

// "running", "program-mode", "other": one word, for scripts.
QString ModeText(ModuleEntry::Mode mode);
// "0003", or "?" when the hardware ID names no revision.
QString RevisionText(const ModuleEntry &entry);

} // namespace talvorn::cli
