/*
 * Two sources of the changed signal, each driven by its own QTimer that starts at construction.
 * The polling source says "changed" with no path on every tick. The listing source compares the
 * bus's paths with the previous listing and names each path that went, or says "changed" with no
 * path when only additions or reordering differ.
 */
#include "modules/DeviceEvents.h"

#include <algorithm>

namespace talvorn {

PollingDeviceEvents::PollingDeviceEvents(std::chrono::milliseconds interval, QObject *parent)
    : DeviceEvents(parent) {
    connect(&timer_, &QTimer::timeout, this, [this] { emit changed({}); });
    timer_.start(interval);
}

ListingDeviceEvents::ListingDeviceEvents(HidBus &bus, std::chrono::milliseconds interval,
                                         QObject *parent)
    : DeviceEvents(parent), bus_(bus) {
    // The listing at construction is the baseline, so the first tick tells only what changed since
    // then.
    for (const HidInterfaceInfo &info : bus_.enumerate())
        listed_.push_back(info.path);
    connect(&timer_, &QTimer::timeout, this, &ListingDeviceEvents::look);
    timer_.start(interval);
}

void ListingDeviceEvents::look() {
    std::vector<std::string> now;
    for (const HidInterfaceInfo &info : bus_.enumerate())
        now.push_back(info.path);
    // The same paths in the same order: nothing is said.
    if (now == listed_)
        return;
    const std::vector<std::string> before = std::exchange(listed_, now);
    bool told = false;
    for (const std::string &path : before) {
        if (std::find(now.begin(), now.end(), path) == now.end()) {
            emit changed(QString::fromStdString(path));
            told = true;
        }
    }
    // Only additions or a new order: the watch is told to list again without a removal.
    if (!told)
        emit changed({});
}

} // namespace talvorn
