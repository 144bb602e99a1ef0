#pragma once

#include "device/HidBus.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

#include <memory>

namespace talvorn {
class DeviceEvents;
class ProcessStarter;
} // namespace talvorn

namespace talvorn::cli {

// Everything that differs between the installed program and its tests.
struct CliEnvironment {
    HidBus *bus = nullptr; // the machine's devices; --simulate adds a module beside them
    QString programFolder; // where the packer MPFS2.exe sits, without a trailing separator
    QString tempFolder;    // the system's temporary folder, ending in a separator
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    ProcessStarter *processStarter = nullptr;         // none: the system's
    std::function<void(const QString &)> out;         // standard output
    std::function<void(const QByteArray &)> outBytes; // standard output, bytes as they are
    // Why standard output could not be written (full, closed, a broken disk), the first time
    // it could not; empty while every write went out. None: it never fails.
    std::function<QString()> outFailure;
    // Standard input ("-" for write and --plan): at most `limit` bytes, up to its end.
    std::function<QByteArray(qint64 limit)> readIn;
    std::function<void(const QString &)> err;    // standard error
    bool errIsTerminal = false;                  // a progress bar only on a terminal
    bool outIsTerminal = false;                  // no binary data onto a terminal
    std::chrono::milliseconds pollInterval{200}; // how often --wait looks for a module
    // The number of the signal that asked the program to stop (SIGINT, SIGTERM); 0 none.
    const std::atomic<int> *stopSignal = nullptr;
    // What tells list --watch of modules coming and going; none: the system's device events.
    std::function<std::unique_ptr<DeviceEvents>()> deviceEvents;
};

} // namespace talvorn::cli
