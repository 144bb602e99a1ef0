#pragma once

#include "device/HidBus.h"
#include "device/ModuleConnection.h"
#include "device/Port1CommsUnit.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace talvorn {

// The window's link to the module: the two handles, the connected flag and the reader
// thread. The flag is set here and cleared only by the reader thread when a read fails.
class DeviceLink final : public ModuleConnection {
  public:
    DeviceLink(HidBus &bus, QObject *windowContext, Port1Comms::Delivery deliver,
               Port1Comms::LinkLost lost = {});
    ~DeviceLink() override;
    DeviceLink(const DeviceLink &) = delete;
    DeviceLink &operator=(const DeviceLink &) = delete;

    // Opens the first matching interface and starts the reader.
    void ConnectDevice(std::string_view matchText) override;

    bool connected() const override { return connected_.load(); }

    // Writes one report through the write handle; a lost write is not reported.
    void write(const HidReport &report);

    // Stops and joins the reader thread and closes both handles.
    void shutdown() override;

    const std::string &path() const override { return path_; }
    const OpenFailure &lastOpenFailure() const override { return lastOpenFailure_; }

  private:
    HidBus &bus_;
    QObject *windowContext_;
    Port1Comms::Delivery deliver_;
    Port1Comms::LinkLost lost_;
    std::atomic<bool> connected_{false};
    std::unique_ptr<HidHandle> writeHandle_;
    std::unique_ptr<HidHandle> readHandle_;
    std::unique_ptr<Port1Comms> reader_;
    std::string path_;
    OpenFailure lastOpenFailure_;
};

} // namespace talvorn
