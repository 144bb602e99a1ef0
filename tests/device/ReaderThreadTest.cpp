/*
 * Tests Port1Comms, the reader thread that reads from a HidHandle and hands each report to a
 * callback on the window object's thread. ScriptedReadHandle feeds it a fixed sequence of read
 * results. The tests pin that timeouts are dropped, that a short read delivers only its byte
 * count, and that a failed read clears the shared connected flag. They also pin that hand-offs
 * arrive one at a time in order, and that stop returns even while a hand-off is still queued.
 */
#include "device/Port1CommsUnit.h"
#include "support/EventWait.h"

#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

using namespace talvorn;

namespace {

// A read handle that plays a script of read results: a report of n bytes, a timeout
// (0) or a failure (-1). After the script it times out.
class ScriptedReadHandle final : public HidHandle {
public:
    // count is what read returns: a byte count, 0 for a timeout or -1 for a failure. fill is
    // written to the first count bytes.
    struct Step {
        int count;
        std::uint8_t fill;
    };
    explicit ScriptedReadHandle(std::deque<Step> steps) : steps_(std::move(steps)) {}

    // Writes always fail; these tests only read.
    int write(const HidReport &) override { return -1; }
    int read(HidReport &buffer, int timeoutMs) override {
        // The mutex guards the script, which the reader thread consumes.
        std::unique_lock lock(mutex_);
        if (steps_.empty()) {
            // The lock is released before sleeping so it is not held through the wait. The sleep
            // is capped at 5 ms, so once the script runs out the reader still gets quick timeouts
            // without spinning.
            lock.unlock();
            QThread::msleep(static_cast<unsigned long>(std::min(timeoutMs, 5)));
            return 0;
        }
        const Step step = steps_.front();
        steps_.pop_front();
        for (int i = 0; i < step.count; ++i)
            buffer[static_cast<std::size_t>(i)] = step.fill;
        return step.count;
    }

private:
    std::mutex mutex_;
    std::deque<Step> steps_;
};

// What the window-side callback saw: each report copied over the last one for only its count
// bytes, and every count in order.
struct Delivery {
    HidReport windowReport{};
    std::vector<int> counts;
};

} // namespace

// The script gives a timeout, 65 bytes of AA, a timeout, 3 bytes of 11, then a failure. Only the
// two reads with data reach the callback, so the counts are 65 and 3. Copying 3 bytes over the AA
// report leaves bytes 3..64 as AA. The failure ends the thread.
TEST(ReaderThread, TimeoutsAreNotDeliveredAndShortReadsCopyOnlyWhatArrived) {
    ScriptedReadHandle handle({{0, 0}, {65, 0xAA}, {0, 0}, {3, 0x11}, {-1, 0}});
    std::atomic<bool> connected{true};
    QObject window;
    Delivery delivery;
    Port1Comms reader(handle, connected, &window, [&](const HidReport &report, int count) {
        std::copy_n(report.begin(), count, delivery.windowReport.begin());
        delivery.counts.push_back(count);
    });
    reader.start();
    ASSERT_TRUE(test::waitUntil([&] { return reader.isFinished(); }, 5000));
    // Runs any hand-off still waiting in this thread's event queue before the checks.
    QCoreApplication::processEvents();

    EXPECT_EQ(delivery.counts, (std::vector<int>{65, 3}));
    EXPECT_EQ(delivery.windowReport[0], 0x11);
    EXPECT_EQ(delivery.windowReport[2], 0x11);
    EXPECT_EQ(delivery.windowReport[3], 0xAA) << "bytes past a short read keep the last report";
    EXPECT_EQ(delivery.windowReport[64], 0xAA);
    EXPECT_FALSE(connected.load()) << "a failed read clears the connected flag";
}

// Three full reports must arrive as 1, 2, 3, each carried in byte 1.
TEST(ReaderThread, EachReportWaitsForTheWindowThreadToHandleTheOneBefore) {
    ScriptedReadHandle handle({{65, 1}, {65, 2}, {65, 3}});
    std::atomic<bool> connected{true};
    QObject window;
    std::vector<int> seen;
    Port1Comms reader(handle, connected, &window,
                      [&](const HidReport &report, int) { seen.push_back(report[1]); });
    reader.start();
    // Nothing is handled until the window's thread runs its queue.
    QThread::msleep(50);
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 3; }, 5000));
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    reader.stop();
}

TEST(ReaderThread, StopJoinsEvenWhileAHandOffWaitsForTheWindowThread) {
    ScriptedReadHandle handle({{65, 7}});
    std::atomic<bool> connected{true};
    auto window = std::make_unique<QObject>();
    int delivered = 0;
    Port1Comms reader(handle, connected, window.get(), [&](const HidReport &, int) { ++delivered; });
    reader.start();
    QThread::msleep(30); // the hand-off is queued and the reader waits for it
    reader.stop();       // the window's thread never served it: this must not hang
    EXPECT_TRUE(reader.isFinished());
    // Destroying the window and then running events proves no queued hand-off reaches the callback
    // after the stop.
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0) << "nothing is delivered after the stop";
}
