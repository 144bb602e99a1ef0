#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace talvorn::test {

// Serves the event loop until `done` holds or the time is up. Wakes for each event (a
// reply handed over by the reader thread is one) and at least every millisecond, so a
// window test waits no longer than the work takes.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(1);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace talvorn::test
