#include "modules/DeviceEvents.h"

#ifdef TALVORN_HAVE_LIBUDEV
#include <QSocketNotifier>

#include <libudev.h>

#include <string_view>
#include <unistd.h>
#endif

namespace talvorn {

#ifdef TALVORN_HAVE_LIBUDEV
namespace {

// hidraw nodes coming and going, from udev's monitor: nothing is asked while nothing changes.
class UdevDeviceEvents final : public DeviceEvents {
  public:
    static std::unique_ptr<UdevDeviceEvents> open(QObject *parent) {
        udev *context = udev_new();
        if (!context)
            return nullptr;
        // udevd's events come once the node has its permissions; with no udevd running (a
        // container) only the kernel's own events come at all.
        const char *source = ::access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
        udev_monitor *monitor = udev_monitor_new_from_netlink(context, source);
        if (!monitor ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor) < 0) {
            if (monitor)
                udev_monitor_unref(monitor);
            udev_unref(context);
            return nullptr;
        }
        return std::unique_ptr<UdevDeviceEvents>(new UdevDeviceEvents(context, monitor, parent));
    }

    ~UdevDeviceEvents() override {
        notifier_.setEnabled(false);
        udev_monitor_unref(monitor_);
        udev_unref(context_);
    }

  private:
    UdevDeviceEvents(udev *context, udev_monitor *monitor, QObject *parent)
        : DeviceEvents(parent), context_(context), monitor_(monitor),
          notifier_(udev_monitor_get_fd(monitor), QSocketNotifier::Read) {
        connect(&notifier_, &QSocketNotifier::activated, this, &UdevDeviceEvents::receive);
    }

    void receive() {
        // The monitor's socket does not block: take every event that is there.
        while (udev_device *device = udev_monitor_receive_device(monitor_)) {
            const char *action = udev_device_get_action(device);
            const char *node = udev_device_get_devnode(device);
            const bool removed = action && std::string_view(action) == "remove";
            const QString path = removed && node ? QString::fromLocal8Bit(node) : QString();
            udev_device_unref(device);
            emit changed(path);
        }
    }

    udev *context_;
    udev_monitor *monitor_;
    QSocketNotifier notifier_;
};

} // namespace
#endif

std::unique_ptr<DeviceEvents> SystemDeviceEvents(QObject *parent) {
#ifdef TALVORN_HAVE_LIBUDEV
    if (std::unique_ptr<UdevDeviceEvents> events = UdevDeviceEvents::open(parent))
        return events;
#endif
    return std::make_unique<PollingDeviceEvents>(kDevicePollInterval, parent);
}

} // namespace talvorn
