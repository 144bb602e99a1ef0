#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QAtomicInt>
#else
#include <csignal>
#include <sys/types.h>
#endif

namespace talvorn::test {

// What the guest's runner tells the tests about the talvorn-module it started: files it
// writes and its process, for plugging it in again. Empty when not given.
struct UsbEnvironment {
    static QString imageOut() { return qEnvironmentVariable("TALVORN_USB_IMAGE_OUT"); }
    static QString transcript() { return qEnvironmentVariable("TALVORN_USB_TRANSCRIPT"); }
    static QString timingFile() { return qEnvironmentVariable("TALVORN_USB_TIMING_FILE"); }
    static qint64 modulePid() { return qEnvironmentVariableIntValue("TALVORN_USB_MODULE_PID"); }

    // The transcript's lines so far ("OUT ..." and "IN ...").
    static QStringList transcriptLines() {
        QFile file(transcript());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Unplugs the talvorn-module of process `pid` (it takes its gadget off the bus), or
    // plugs it in again. A program under Wine cannot signal a process of the guest: it
    // leaves the request in the folder TALVORN_USB_PLUG_REQUESTS names, where the guest's
    // runner picks it up and signals the module.
    enum class Plug { Out, In };
    static bool plug(qint64 pid, Plug what) {
#ifdef Q_OS_WIN
        static QAtomicInt sequence;
        const QString folder = qEnvironmentVariable("TALVORN_USB_PLUG_REQUESTS");
        if (folder.isEmpty() || pid <= 0)
            return false;
        const int number = sequence.fetchAndAddOrdered(1);
        QFile request(QDir(folder).filePath(QStringLiteral("part-%1").arg(number)));
        if (!request.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QByteArray line =
            (what == Plug::Out ? "USR1 " : "USR2 ") + QByteArray::number(pid) + '\n';
        if (request.write(line) != line.size() || !request.flush())
            return false;
        request.close();
        // Whole or not at all: the runner takes only the renamed file.
        return request.rename(QDir(folder).filePath(QStringLiteral("request-%1").arg(number)));
#else
        return pid > 0 && ::kill(pid_t(pid), what == Plug::Out ? SIGUSR1 : SIGUSR2) == 0;
#endif
    }
};

} // namespace talvorn::test
