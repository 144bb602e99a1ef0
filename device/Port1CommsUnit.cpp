#include "device/Port1CommsUnit.h"

#include <QSemaphore>

#include <chrono>

namespace talvorn {
namespace {
constexpr std::chrono::microseconds kHandOffSpin{100};
}

Port1Comms::Port1Comms(HidHandle &readHandle, std::atomic<bool> &connected,
                       QObject *windowContext, Delivery deliver, LinkLost lost)
    : readHandle_(readHandle), connected_(connected), windowContext_(windowContext),
      deliver_(std::move(deliver)), lost_(std::move(lost)), cancelled_(std::make_shared<std::atomic<bool>>(false)) {}

Port1Comms::~Port1Comms() { stop(); }

void Port1Comms::stop() {
    requestInterruption();
    cancelled_->store(true);
    readHandle_.interruptRead();
    wait();
}

void Port1Comms::run() {
    HidReport buffer{};
    while (!isInterruptionRequested() && connected_.load()) {
        const int count = readHandle_.read(buffer, kReadTimeoutMs);
        if (count < 0) {
            // The module is gone: the next command searches for it again.
            connected_.store(false);
            reportLinkLost();
            break;
        }
        if (count == 0)
            continue;
        const bool handled = Synchronize(buffer, count);
        std::fill(buffer.begin(), buffer.begin() + count, std::uint8_t{0});
        if (!handled)
            break;
    }
}

// Tells the window's thread, after any report still queued for it. A link replaced or
// shut down in the meantime has cancelled this thread, and the news is dropped.
void Port1Comms::reportLinkLost() {
    if (!lost_ || !windowContext_)
        return;
    QMetaObject::invokeMethod(
        windowContext_.data(),
        [lost = lost_, cancelled = cancelled_] {
            if (!cancelled->load())
                lost();
        },
        Qt::QueuedConnection);
}

// Queues the delivery on the window's thread and waits for it, like a blocking queued
// call, but keeps watching for a stop request so the window's thread can join this
// thread without first serving it.
bool Port1Comms::Synchronize(const HidReport &report, int count) {
    auto done = std::make_shared<QSemaphore>(0);
    const auto cancelled = cancelled_;
    const Delivery deliver = deliver_;
    if (!windowContext_)
        return false;
    QMetaObject::invokeMethod(
        windowContext_.data(),
        [deliver, cancelled, done, report, count] {
            if (!cancelled->load())
                deliver(report, count);
            done->release();
        },
        Qt::QueuedConnection);
    // Most hand-offs are served within microseconds; a short spin saves the reader a
    // sleep and a wake-up per report, which on a virtual machine costs far more.
    const auto spinUntil = std::chrono::steady_clock::now() + kHandOffSpin;
    while (std::chrono::steady_clock::now() < spinUntil) {
        if (done->tryAcquire())
            return true;
        QThread::yieldCurrentThread();
    }
    while (!done->tryAcquire(1, 50)) {
        if (isInterruptionRequested())
            return false;
    }
    return true;
}

} // namespace talvorn
