#pragma once

#include "device/HidBus.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvorn {

// One module attached, as `talvorn-cli list` and the window's module row show it.
struct ModuleEntry {
    enum class Mode { Running, ProgramMode, Other };

    std::string path;
    std::optional<unsigned> revision; // from the hardware ID
    Mode mode = Mode::Other;
    bool simulated = false; // listed by a simulated bus, not by the system

    // From a start exchange; never made with a module in program mode.
    bool identified = false;
    bool webServer = false;
    std::uint32_t serialNumber = 0;
    QString appwareVersion;
    QString problem; // why there is no identity
    bool inUse = false; // another program was talking to it: it may answer later

    // Asked who it is, whatever came of it: a module is asked once while it stays listed.
    bool asked() const { return identified || !problem.isEmpty(); }
};

// Every interface whose first hardware-ID text names the module (any revision), in the
// bus's order, as the link's search sees them.
std::vector<ModuleEntry> ListModules(HidBus &bus);

// Makes the start exchange with a module not in program mode and notes its identity, or
// why there is none. The module is closed again afterwards. A non-zero `stop` ends the
// exchange early, with nothing noted.
void IdentifyModule(HidBus &bus, ModuleEntry &entry, std::chrono::milliseconds replyTimeout,
                    const std::atomic<int> *stop = nullptr);

// "running", "program-mode", "other": one word, for scripts.
QString ModeText(ModuleEntry::Mode mode);

// Why a module has no identity, in a word or two for a list ("busy", "program mode",
// "unavailable"); empty when nothing is wrong. The whole sentence is its problem.
QString ModuleStateWord(const ModuleEntry &entry);
// "0003", or "?" when the hardware ID names no revision.
QString RevisionText(const ModuleEntry &entry);
// The serial number, or "-" while the module has not said it.
QString SerialText(const ModuleEntry &entry);

} // namespace talvorn
