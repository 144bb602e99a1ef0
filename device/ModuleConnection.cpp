/*
 * Finds the module by a case-insensitive substring test on each listed interface's first
 * hardware-ID text, and opens the first match for writing and for reading.
 */
#include "device/ModuleConnection.h"

#include <algorithm>
#include <cctype>

namespace talvorn {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool hardwareIdMatches(std::string_view hardwareId, std::string_view matchText) {
    // So a match text without a revision, such as kMatchAnyRevision, matches every revision's
    // text.
    return lowered(hardwareId).find(lowered(matchText)) != std::string::npos;
}

OpenedModule OpenFirstMatching(HidBus &bus, std::string_view matchText) {
    OpenedModule module;
    for (const HidInterfaceInfo &info : bus.enumerate()) {
        if (info.hardwareIds.empty() || !hardwareIdMatches(info.hardwareIds.front(), matchText))
            continue;
        module.path = info.path;
        OpenResult writer = bus.open(info.path, OpenMode::Write);
        OpenResult reader = bus.open(info.path, OpenMode::Read);
        // A failed open ends the search without trying later matches; the reason given is the read
        // open's if that failed, else the write open's.
        if (!reader.handle || !writer.handle) {
            module.failure = {info.path, reader.handle ? writer.error : reader.error};
            return module;
        }
        module.writer = std::move(writer.handle);
        module.reader = std::move(reader.handle);
        return module;
    }
    return module;
}

} // namespace talvorn
