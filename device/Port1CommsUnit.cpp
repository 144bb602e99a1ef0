#include "device/Port1CommsUnit.h"

#include "device/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

namespace talvorn {
namespace {
constexpr std::chrono::microseconds kHandOffSpin{100};

QEvent::Type handOffType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
} // namespace

// What the reader queues for the window's thread: one event, no other allocation.
class Port1Comms::HandOff final : public QEvent {
  public:
    HandOff() : QEvent(handOffType()), linkLost(true) {}
    HandOff(const HidReport &report, int count)
        : QEvent(handOffType()), report(report), count(count) {}

    bool linkLost = false;
    HidReport report{};
    int count = 0;
};

class Port1Comms::Receiver final : public QObject {
  public:
    explicit Receiver(Port1Comms &comms) : comms_(comms) {}
    bool event(QEvent *event) override {
        happensAfter(event); // posted by the reader thread, if it is a hand-off
        if (event->type() != handOffType())
            return QObject::event(event);
        comms_.handOffArrived(*static_cast<HandOff *>(event));
        return true;
    }

  private:
    Port1Comms &comms_;
};

Port1Comms::Port1Comms(HidHandle &readHandle, std::atomic<bool> &connected, QObject *windowContext,
                       Delivery deliver, LinkLost lost)
    : readHandle_(readHandle), connected_(connected), windowContext_(windowContext),
      deliver_(std::move(deliver)), lost_(std::move(lost)),
      receiver_(std::make_unique<Receiver>(*this)) {
    if (windowContext)
        receiver_->moveToThread(windowContext->thread());
}

Port1Comms::~Port1Comms() { stop(); }

void Port1Comms::stop() {
    requestInterruption();
    cancelled_.store(true);
    readHandle_.interruptRead();
    wait();
    happensAfter(this);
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
    happensBefore(this); // stop() joins
}

// Tells the window's thread, after any report still queued for it. A link replaced or
// shut down in the meantime has cancelled this thread, and the news is dropped.
void Port1Comms::reportLinkLost() {
    if (!lost_ || !windowContext_)
        return;
    auto *handOff = new HandOff();
    happensBefore(handOff);
    QCoreApplication::postEvent(receiver_.get(), handOff);
}

void Port1Comms::handOffArrived(const HandOff &handOff) {
    if (handOff.linkLost) {
        if (!cancelled_.load() && windowContext_)
            lost_();
        return;
    }
    if (!cancelled_.load() && windowContext_)
        deliver_(handOff.report, handOff.count);
    happensBefore(&handled_);
    handled_.release();
}

// Queues the report for the window's thread and waits until it has been handled, like a
// blocking queued call, but keeps watching for a stop request so the window's thread can
// join this thread without first serving it.
bool Port1Comms::Synchronize(const HidReport &report, int count) {
    if (!windowContext_)
        return false;
    auto *handOff = new HandOff(report, count);
    happensBefore(handOff);
    QCoreApplication::postEvent(receiver_.get(), handOff);
    // Most hand-offs are served within microseconds; a short spin saves the reader a
    // sleep and a wake-up per report, which on a virtual machine costs far more.
    const auto spinUntil = std::chrono::steady_clock::now() + kHandOffSpin;
    bool handled = false;
    while (!handled && std::chrono::steady_clock::now() < spinUntil) {
        handled = handled_.tryAcquire();
        if (!handled)
            QThread::yieldCurrentThread();
    }
    while (!handled && !(handled = handled_.tryAcquire(1, 50))) {
        if (isInterruptionRequested())
            return false;
    }
    happensAfter(&handled_);
    return true;
}

} // namespace talvorn
