#include "device/ConnectAndCheck.h"

namespace talvorn {

bool ConnectAndCheck(DeviceLink &link, Frontend &frontend) {
    DeviceLink::OpenFailure openFailure;
    auto attempt = [&](std::string_view matchText) {
        link.ConnectDevice(matchText);
        if (openFailure.path.empty())
            openFailure = link.lastOpenFailure();
    };

    if (!link.connected())
        attempt(kMatchRunning);
    if (!link.connected()) {
        attempt(kMatchProgramMode);
        if (link.connected()) {
            // Closed before the box: no report may reach a module that is being programmed.
            link.shutdown();
            frontend.showError(QStringLiteral("TALVORN is in Program Mode"));
            return false;
        }
    }
    if (!link.connected()) {
        attempt(kMatchAnyRevision);
        if (!link.connected()) {
            if (!openFailure.path.empty()) {
                // The module is there but this user may not open it: say where to look.
                frontend.addLogLine(
                    QStringLiteral("Found the module at %1 but could not open it (%2). Check "
                                   "the device permissions (udev rule 70-talvorn.rules).")
                        .arg(QString::fromStdString(openFailure.path),
                             QString::fromStdString(openFailure.reason)));
            }
            frontend.showError(QStringLiteral("Cannot find TALVORN"));
            return false;
        }
    }
    return true;
}

bool StartConversation(DeviceLink &link, Session &session, std::uint32_t firstState) {
    if (!ConnectAndCheck(link, session.frontend()))
        return false;
    session.send(kStart);
    session.commsState = firstState;
    return true;
}

} // namespace talvorn
