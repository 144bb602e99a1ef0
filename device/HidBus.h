#pragma once

#include "device/HidReport.h"
#include "device/ModuleLock.h"

#include <memory>
#include <string>
#include <vector>

namespace talvorn {

// One HID interface as the bus lists it. The hardware-ID list is in the order the
// system gives it; only its first text decides a match.
struct HidInterfaceInfo {
    std::vector<std::string> hardwareIds;
    std::string path;
    bool simulated = false; // a simulated module's, not the system's
};

// An open device handle. Closing is the destructor's job.
class HidHandle {
public:
    virtual ~HidHandle() = default;

    // Writes all 65 bytes (byte 0 is the report ID). Returns the count written or -1.
    virtual int write(const HidReport &report) = 0;

    // Waits at most timeoutMs for one report and puts it at buffer[0..n-1], byte 0 the
    // report ID. Returns -1 on error or unplug, 0 on timeout, else n (1..65).
    virtual int read(HidReport &buffer, int timeoutMs) = 0;

    // Asks a read waiting on another thread to return now, as a timeout. A handle that
    // cannot do that lets its read timeout bound the wait.
    virtual void interruptRead() {}
};

enum class OpenMode { Write, Read };

struct OpenResult {
    std::unique_ptr<HidHandle> handle; // null when the open failed
    std::string error;                 // why it failed, for the log
};

class HidBus {
public:
    virtual ~HidBus() = default;
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;
    virtual OpenResult open(const std::string &path, OpenMode mode) = 0;
    // The lock a conversation holds on the module at `path` (see ModuleLock), taken without
    // waiting. A bus whose modules are no device nodes may hold one of its own.
    virtual ModuleLock::Attempt lockModule(const std::string &path) {
        return ModuleLock::acquire(path);
    }
};

} // namespace talvorn
