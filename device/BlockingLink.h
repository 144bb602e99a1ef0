#pragma once

#include "device/ModuleConnection.h"

#include <memory>
#include <string>
#include <string_view>

namespace talvorn {

// The module's two handles without a reader thread: the command line reads each reply
// itself, right after its report.
class BlockingLink final : public ModuleConnection {
  public:
    explicit BlockingLink(HidBus &bus) : bus_(bus) {}

    void ConnectDevice(std::string_view matchText) override;
    bool connected() const override { return writer_ && reader_; }
    void shutdown() override;
    const std::string &path() const override { return path_; }
    const OpenFailure &lastOpenFailure() const override { return lastOpenFailure_; }

    void write(const HidReport &report);
    // hidapi's contract: -1 error or unplug (the link is then closed), 0 time-out, n bytes.
    int read(HidReport &buffer, int timeoutMs);

  private:
    HidBus &bus_;
    std::unique_ptr<HidHandle> writer_;
    std::unique_ptr<HidHandle> reader_;
    std::string path_;
    OpenFailure lastOpenFailure_;
};

} // namespace talvorn
