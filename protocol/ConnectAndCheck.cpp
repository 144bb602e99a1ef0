#include "protocol/ConnectAndCheck.h"

namespace talvorn {
namespace {

ConversationOutcome refuse(ConversationFailure failure, QString detail = {}) {
    return {failure, FailureMessage(failure), std::move(detail)};
}

} // namespace

std::optional<ConversationOutcome> ConnectAndCheck(ModuleConnection &link) {
    OpenFailure openFailure;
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
            return refuse(ConversationFailure::ProgramMode);
        }
    }
    if (!link.connected()) {
        attempt(kMatchAnyRevision);
        if (!link.connected()) {
            QString detail;
            if (!openFailure.path.empty()) {
                // The module is there but this user may not open it: say where to look. Only
                // Linux gives a device's access through a rule of its own.
                detail = QStringLiteral("Found the module at %1 but could not open it (%2).")
                             .arg(QString::fromStdString(openFailure.path),
                                  QString::fromStdString(openFailure.reason));
#ifdef Q_OS_LINUX
                detail += QStringLiteral(" Check the device permissions (udev rule "
                                         "70-talvorn.rules).");
#endif
            }
            return refuse(ConversationFailure::NotFound, detail);
        }
    }
    return std::nullopt;
}

LockedModule LockModule(HidBus &bus, const std::string &path, ModuleLock ours) {
    if (ours.held() && ours.path() == path)
        return {std::move(ours), std::nullopt};
    ours = {}; // a node this program no longer talks to
    ModuleLock::Attempt attempt = bus.lockModule(path);
    if (!attempt.inUse)
        return {std::move(attempt.lock), std::nullopt};
    return {{},
            refuse(ConversationFailure::InUse,
                   QStringLiteral("Another program is talking to the module at %1; nothing was "
                                  "sent.")
                       .arg(QString::fromStdString(path)))};
}

} // namespace talvorn
