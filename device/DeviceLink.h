#pragma once

#include "device/HidBus.h"
#include "device/Port1CommsUnit.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace talvorn {

// The link to the module: the two handles, the connected flag and the reader thread.
// The flag is set here and cleared only by the reader thread when a read fails.
class DeviceLink {
public:
    DeviceLink(HidBus &bus, QObject *windowContext, Port1Comms::Delivery deliver,
               Port1Comms::LinkLost lost = {});
    ~DeviceLink();
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // Opens the first listed interface whose first hardware-ID text holds matchText
    // (case ignored on both sides) for writing and for reading and starts the reader.
    // Only that interface is tried.
    void ConnectDevice(std::string_view matchText);

    bool connected() const { return connected_.load(); }

    // Writes one report through the write handle; a lost write is not reported.
    void write(const HidReport &report);

    // Stops and joins the reader thread and closes both handles.
    void shutdown();

    // The last matching interface that could not be opened, and why; an empty path
    // when the last attempt opened or matched nothing.
    struct OpenFailure {
        std::string path;
        std::string reason;
    };
    const OpenFailure &lastOpenFailure() const { return lastOpenFailure_; }

private:
    HidBus &bus_;
    QObject *windowContext_;
    Port1Comms::Delivery deliver_;
    Port1Comms::LinkLost lost_;
    std::atomic<bool> connected_{false};
    std::unique_ptr<HidHandle> writeHandle_;
    std::unique_ptr<HidHandle> readHandle_;
    std::unique_ptr<Port1Comms> reader_;
    OpenFailure lastOpenFailure_;
};

// The match texts, tried in this order by every command.
inline constexpr std::string_view kMatchRunning = "Vid_04d8&Pid_fd37&rev_0003";
inline constexpr std::string_view kMatchProgramMode = "Vid_04d8&Pid_fd37&rev_0001";
inline constexpr std::string_view kMatchAnyRevision = "Vid_04d8&Pid_fd37";

// True when the lower-cased matchText occurs in the lower-cased hardwareId.
bool hardwareIdMatches(std::string_view hardwareId, std::string_view matchText);

} // namespace talvorn
