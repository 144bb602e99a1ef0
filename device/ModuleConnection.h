#pragma once

#include "device/HidBus.h"

#include <memory>
#include <string>
#include <string_view>

namespace talvorn {

// The match texts, tried in this order by every command.
inline constexpr std::string_view kMatchRunning = "Vid_04d8&Pid_fd37&rev_0003";
inline constexpr std::string_view kMatchProgramMode = "Vid_04d8&Pid_fd37&rev_0001";
inline constexpr std::string_view kMatchAnyRevision = "Vid_04d8&Pid_fd37";

// True when the lower-cased matchText occurs in the lower-cased hardwareId.
bool hardwareIdMatches(std::string_view hardwareId, std::string_view matchText);

// A matching interface that could not be opened, and why; an empty path when none.
struct OpenFailure {
    std::string path;
    std::string reason;
};

// The first listed interface whose first hardware-ID text holds matchText, opened once
// for writing and once for reading. Only that interface is tried.
struct OpenedModule {
    std::string path;
    std::unique_ptr<HidHandle> writer;
    std::unique_ptr<HidHandle> reader;
    OpenFailure failure;
    bool opened() const { return writer && reader; }
};
OpenedModule OpenFirstMatching(HidBus &bus, std::string_view matchText);

// A link to the module as a command's opening sees it, whoever reads the replies.
class ModuleConnection {
  public:
    virtual ~ModuleConnection() = default;
    // Opens the first interface that matches (see OpenFirstMatching).
    virtual void ConnectDevice(std::string_view matchText) = 0;
    virtual bool connected() const = 0;
    // Closes both handles.
    virtual void shutdown() = 0;
    // The interface connected, or the last one tried.
    virtual const std::string &path() const = 0;
    virtual const OpenFailure &lastOpenFailure() const = 0;
};

} // namespace talvorn
