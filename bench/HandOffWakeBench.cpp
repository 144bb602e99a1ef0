#include "bench/BenchSummary.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::microseconds kInterval{1000};
// As the simulated module's reader does for the last stretch of its latency: the posting
// thread is awake when it posts, as the reader is when a reply comes in.
constexpr std::chrono::microseconds kAwakeBefore{300};

class Stamped final : public QEvent {
  public:
    static Type type() {
        static const auto registered = static_cast<Type>(registerEventType());
        return registered;
    }
    Stamped() : QEvent(type()) {}
    Clock::time_point posted = Clock::now();
};

class Receiver final : public QObject {
  public:
    Receiver(std::vector<double> &waits, int wanted, QEventLoop &loop)
        : waits_(waits), wanted_(wanted), loop_(loop) {}
    bool event(QEvent *event) override {
        if (event->type() != Stamped::type())
            return QObject::event(event);
        const std::chrono::duration<double, std::micro> waited =
            Clock::now() - static_cast<Stamped *>(event)->posted;
        waits_.push_back(waited.count());
        if (int(waits_.size()) == wanted_)
            loop_.quit();
        return true;
    }

  private:
    std::vector<double> &waits_;
    int wanted_;
    QEventLoop &loop_;
};

// One event posted from another thread to this thread's idle event loop, once a
// millisecond: the wake the window's thread pays for each piece of news the reader thread
// queues for it (a log line, a state, a shown frame of progress), with nothing of the
// program's own around it. Replies no longer pay it: the reader thread answers them.
void BM_HandOffWake(benchmark::State &state) {
    const int wakes = int(state.range(0));
    std::vector<double> waits;
    for (auto _ : state) {
        waits.clear();
        waits.reserve(std::size_t(wakes));
        QEventLoop loop;
        Receiver receiver(waits, wakes, loop);
        std::thread poster([&] {
            auto due = Clock::now() + kInterval;
            for (int i = 0; i < wakes; ++i) {
                std::this_thread::sleep_until(due - kAwakeBefore);
                while (Clock::now() < due)
                    std::this_thread::yield();
                QCoreApplication::postEvent(&receiver, new Stamped());
                due += kInterval;
            }
        });
        loop.exec(); // until the last event is in
        poster.join();
    }
    std::sort(waits.begin(), waits.end());
    double sum = 0;
    for (double wait : waits)
        sum += wait;
    const double mean = waits.empty() ? 0 : sum / double(waits.size());
    const double median = waits.empty() ? 0 : waits[waits.size() / 2];
    const double p90 = waits.empty() ? 0 : waits[waits.size() * 9 / 10];
    state.counters["mean_us"] = mean;
    state.counters["median_us"] = median;
    char line[320];
    std::snprintf(line, sizeof line,
                  "hand-off wake: an event posted from an awake thread reaches this thread's "
                  "idle event loop in %.1f us on average (median %.1f, 90%% within %.1f): "
                  "the window's cost of one piece of news from the reader thread",
                  mean, median, p90);
    talvorn::bench::setSummaryLine("wake", line);
}

const talvorn::bench::Registration wake([](bool smoke) {
    benchmark::RegisterBenchmark("BM_HandOffWake", BM_HandOffWake)
        ->Arg(smoke ? 50 : 2000)
        ->ArgName("wakes")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
});

} // namespace
