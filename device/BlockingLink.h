#pragma once

#include "device/ModuleConnection.h"

#include <memory>
#include <string>
#include <string_view>

namespace talvorn {

// The module's two handles. Whoever drives the conversation reads each reply right after
// its report: the command line on its own thread, the window on its reader thread.
class BlockingLink final : public ModuleConnection {
  public:
    explicit BlockingLink(HidBus &bus) : bus_(bus) {}

    void ConnectDevice(std::string_view matchText) override;
    bool connected() const override { return writer_ && reader_; }
    void shutdown() override;
    const std::string &path() const override { return path_; }
    const OpenFailure &lastOpenFailure() const override { return lastOpenFailure_; }

    void write(const HidReport &report);
    // hidapi's contract: -1 error or unplug, 0 time-out, n bytes. The link stays open
    // until shut down: another thread may be writing.
    int read(HidReport &buffer, int timeoutMs);
    // Makes a read waiting on another thread return now, where the handle can.
    void interruptRead();

  private:
    HidBus &bus_;
    std::unique_ptr<HidHandle> writer_;
    std::unique_ptr<HidHandle> reader_;
    std::string path_;
    OpenFailure lastOpenFailure_;
};

} // namespace talvorn
