#pragma once

#include "UsbTestImage.h"
#include "device/HidapiBus.h"
#include "support/EventWait.h"
#include "support/PageFolder.h"
#include "support/WindowFixture.h"
#include "webimage/ProcessStarter.h"
#include "webimage/WebImageBuild.h"

#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace talvorn::test {

// Time limits for a guest whose processor is emulated: a short conversation takes well
// under a second there, the largest download about ten seconds; under Wine, whose HID stack
// adds some 15 ms to each exchange, a little over a minute.
inline constexpr int kConversationMs = 20000;
#ifdef Q_OS_WIN
inline constexpr int kDownloadMs = 400000;
#else
inline constexpr int kDownloadMs = 120000;
#endif

// Stands in for the packer: writes the prepared image where the packer writes Pages.bin.
class ImageWritingStarter final : public ProcessStarter {
  public:
    QString tempFolder;
    std::vector<std::uint8_t> image;

    ProcessOutcome startAndWait(const QString &, const QStringList &) override {
        QFile file(ImageFileName(tempFolder));
        ProcessOutcome outcome;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            outcome.startError = EACCES;
        else
            file.write(reinterpret_cast<const char *>(image.data()), qint64(image.size()));
        return outcome;
    }
};

// The real main window on the real hidapi bus, against the module that talvorn-module
// presents on the guest's USB gadget.
class UsbWindow {
  public:
    HidapiBus hidapi; // outlives the window, which closes its handles on the way out
    WindowFixture f;
    ImageWritingStarter starter;
    PageFolder source;

    UsbWindow() {
        f.platform.bus = &hidapi;
        f.platform.processStarter = &starter;
        starter.tempFolder = f.platform.tempFolder;
        f.create();
        f.find<QLineEdit>("SourceDirectoryEdit")->setText(source.path());
    }

    // Serves the event loop as the application does, so each reply is handled as soon as
    // the reader thread hands it over.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kConversationMs) {
        return waitUntil(condition, timeoutMs);
    }

    // Until a box opens, waiting as the application waits: the event loop sleeps until
    // something happens, with no tick of its own that would take the processor from the
    // reader thread on a machine with one.
    bool waitForBox(int timeoutMs = kConversationMs) {
        if (!f.dialogs.shown.isEmpty())
            return true;
        QEventLoop loop;
        const std::function<void(const QString &)> before = f.dialogs.onBox;
        f.dialogs.onBox = [&](const QString &text) {
            if (before)
                before(text);
            loop.quit();
        };
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        f.dialogs.onBox = before;
        return !f.dialogs.shown.isEmpty();
    }

    QString log() const { return f.find<QPlainTextEdit>("LogMemo")->toPlainText(); }

    // True once the bus lists a running module (after it was plugged in again).
    bool moduleListed() {
        for (const HidInterfaceInfo &info : hidapi.enumerate())
            if (!info.hardwareIds.empty() &&
                hardwareIdMatches(info.hardwareIds.front(), kMatchRunning))
                return true;
        return false;
    }
};

} // namespace talvorn::test
