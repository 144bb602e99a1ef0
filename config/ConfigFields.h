#pragma once

#include <QString>

#include <array>

namespace talvorn {

// What the configuration controls hold, without the widgets: the edits' texts, the
// check boxes' states and the port spin edit's value.
struct ConfigFields {
    std::array<QString, 4> ipAddr;      // IPAddr1Edit .. IPAddr4Edit
    std::array<QString, 4> gateWayAddr; // GateWayAddr1Edit .. GateWayAddr4Edit
    std::array<QString, 4> subMaskAddr; // SubMaskAddr1Edit .. SubMaskAddr4Edit
    QString deviceName;
    QString httpPassword;
    QString httpUserName;
    QString ethernetName;
    bool dhcpEnable = false;
    bool allServerPassword = false;
    bool protectedServerPassword = false;
    // Has no field in the record: shown checked when neither password flag is set.
    bool disableServerPassword = false;
    int httpPort = 80;

    friend bool operator==(const ConfigFields &, const ConfigFields &) = default;
};

} // namespace talvorn
