#pragma once

#include "device/HidBus.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace talvorn {

// Tells that modules may have been plugged in or out. The watch lists the modules again
// when it hears of it; a source that knows which device went says so, so a module that
// comes back at the same path is asked who it is again.
class DeviceEvents : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

  signals:
    // `removedPath` is empty when the source cannot tell, or nothing went.
    void changed(const QString &removedPath);
};

// Says "changed" every `interval`: for a system that tells nothing, the watch then lists
// the modules that often.
class PollingDeviceEvents final : public DeviceEvents {
    Q_OBJECT
  public:
    explicit PollingDeviceEvents(std::chrono::milliseconds interval, QObject *parent = nullptr);

  private:
    QTimer timer_;
};

// Compares a bus's listing every `interval` and tells what differs: for a bus whose listing
// costs nothing (the simulated modules'), so that only its changes reach the watch.
class ListingDeviceEvents final : public DeviceEvents {
    Q_OBJECT
  public:
    ListingDeviceEvents(HidBus &bus, std::chrono::milliseconds interval, QObject *parent = nullptr);

  private:
    void look();

    HidBus &bus_;
    QTimer timer_;
    std::vector<std::string> listed_;
};

// The fallback's pace: hid_enumerate no more often than this.
inline constexpr std::chrono::milliseconds kDevicePollInterval{1000};
// How often the simulated modules' listing is compared: it costs nothing.
inline constexpr std::chrono::milliseconds kSimulatedLookInterval{200};

// The system's own device events: udev's monitor on Linux, the device-change notification on
// Windows; a poll once a second where neither can be had.
std::unique_ptr<DeviceEvents> SystemDeviceEvents(QObject *parent = nullptr);

} // namespace talvorn
