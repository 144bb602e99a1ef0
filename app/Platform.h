#pragma once

#include "app/Dialogs.h"
#include "device/HidBus.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace talvorn {

class DeviceEvents;
class HelpViewer;
class ProcessStarter;

// Everything that differs between the installed utility and its tests.
struct Platform {
    HidBus *bus = nullptr;
    Dialogs *dialogs = nullptr;
    QString programPath;   // the running executable, as the system reports it
    QString profileFolder; // the user's home folder
    QString tempFolder;    // ends with a separator
    std::function<QDateTime()> now;
    HelpViewer *helpViewer = nullptr; // none: the window looks for a CHM viewer program
    ProcessStarter *processStarter = nullptr;
    // Why real devices cannot be reached, when they cannot; the window logs it once.
    QString busUnavailable;
    // What tells the window of modules plugged in and out; none: the window lists the
    // modules only when a command is clicked, and asks none who it is beforehand.
    std::function<std::vector<std::unique_ptr<DeviceEvents>>()> deviceEvents;

    // The running program's own services; bus and dialogs are the caller's.
    static Platform system();
};

// Everything before the last separator, without a trailing one; the root keeps its
// separator; empty when the path has no folder part.
QString programFolderOf(const QString &programPath);

} // namespace talvorn
