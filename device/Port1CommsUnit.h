#pragma once

#include "device/HidBus.h"

#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace talvorn {

// The reader thread: blocks in reads on the read handle and hands each report to the
// window's thread, waiting until the sequencer has handled it.
class Port1Comms final : public QThread {
    Q_OBJECT
public:
    // Runs on the window's thread with the bytes read (count 1..65).
    using Delivery = std::function<void(const HidReport &report, int count)>;

    // The read timeout only bounds how long a stop request waits; a timeout is not a
    // failure and is not delivered.
    static constexpr int kReadTimeoutMs = 100;

    // Runs on the window's thread once the read handle has failed (the module is gone).
    using LinkLost = std::function<void()>;

    Port1Comms(HidHandle &readHandle, std::atomic<bool> &connected, QObject *windowContext,
               Delivery deliver, LinkLost lost = {});
    ~Port1Comms() override;

    // Asks the thread to end, drops a hand-off still waiting for the window's thread
    // and joins. Safe to call from the window's thread at any time, also while the
    // thread waits for a hand-off that the window's thread will never serve.
    void stop();

protected:
    void run() override;

private:
    class HandOff;
    class Receiver;

    bool Synchronize(const HidReport &report, int count);
    void reportLinkLost();
    // On the window's thread: one report, or the news of a lost link.
    void handOffArrived(const HandOff &handOff);

    HidHandle &readHandle_;
    std::atomic<bool> &connected_;
    QPointer<QObject> windowContext_;
    Delivery deliver_;
    LinkLost lost_;
    std::atomic<bool> cancelled_{false};
    QSemaphore handled_; // one release per report the window's thread has handled
    // Lives on the window's thread; its queued hand-offs go with it.
    std::unique_ptr<Receiver> receiver_;
};

} // namespace talvorn
