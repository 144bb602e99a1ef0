#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace talvorn::test {

// What the guest's runner tells the tests about the talvorn-module it started: files it
// writes and its process, for plugging it in again. Empty when not given.
struct UsbEnvironment {
    static QString imageOut() { return qEnvironmentVariable("TALVORN_USB_IMAGE_OUT"); }
    static QString transcript() { return qEnvironmentVariable("TALVORN_USB_TRANSCRIPT"); }
    static QString timingFile() { return qEnvironmentVariable("TALVORN_USB_TIMING_FILE"); }
    static pid_t modulePid() { return qEnvironmentVariableIntValue("TALVORN_USB_MODULE_PID"); }

    // The transcript's lines so far ("OUT ..." and "IN ...").
    static QStringList transcriptLines() {
        QFile file(transcript());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace talvorn::test
