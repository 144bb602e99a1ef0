/*
 * Times one start/identity exchange two ways against a single simulated module: chained
 * conversations through the Port1Comms sequencer, and a bare write/read loop on one thread. Each
 * benchmark times its iterations by hand and keeps its last iteration's seconds in a file-level
 * variable. The direct benchmark, registered second, then writes the summary line that compares
 * the two. Both run kExchanges exchanges per iteration, so the two times divide into per-exchange
 * figures and a ratio.
 */
#include "app/Port1CommsUnit.h"
#include "bench/BenchSummary.h"
#include "sim/SimulatedBus.h"
#include "support/RecordingFrontend.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

using namespace talvorn;

namespace {

constexpr int kExchanges = 20000;
double threadedSeconds = 0;
double directSeconds = 0;

void addSummary() {
    // A benchmark that never timed an iteration (filtered out, or failed at once) leaves its
    // seconds at zero; no line is written, and no division by zero happens.
    if (threadedSeconds <= 0 || directSeconds <= 0)
        return;
    char line[256];
    // Example: threadedSeconds 2.0 gives 10000/s and 100.00 us each; the ratio is threaded seconds
    // over direct seconds.
    std::snprintf(line, sizeof line,
                  "start/identity exchanges, each a conversation from the window's thread to "
                  "the reader thread and its end back: %.0f/s "
                  "(%.2f us each), direct write/read %.0f/s (%.2f us each), ratio %.2f",
                  kExchanges / threadedSeconds, threadedSeconds * 1e6 / kExchanges,
                  kExchanges / directSeconds, directSeconds * 1e6 / kExchanges,
                  threadedSeconds / directSeconds);
    bench::setSummaryLine("exchange", line);
}

// Start report out, identity reply back, kExchanges times: each a conversation of its
// own, started on this (the window's) thread from the last one's completion, answered on
// the real reader thread, its end queued back here. So a command's opening (connect
// check, lock) and two thread wakes are in each.
void BM_ExchangeThroughReaderThread(benchmark::State &state) {
    SimulatedBus bus;
    auto module = bus.addModule(3);
    module->setRecordTranscript(false);
    test::RecordingFrontend frontend;
    Port1Comms sequencer(bus, frontend);
    QEventLoop loop;
    int exchanges = 0;
    bool failed = false;
    // Each completion callback calls startNext again, so a conversation starts only after the
    // previous one ends; a failed outcome stops the chain with exchanges below kExchanges.
    std::function<void()> startNext = [&] {
        sequencer.Start<IdentityConversation>(
            std::make_unique<IdentityConversation>(),
            [&](IdentityConversation &, const ConversationOutcome &outcome) {
                if (!outcome.done())
                    failed = true;
                else if (++exchanges < kExchanges)
                    startNext();
            });
    };
    QObject::connect(&sequencer, &Port1Comms::settled, &loop, &QEventLoop::quit);

    for (auto _ : state) {
        // Reset for each iteration so the count checked below is this iteration's alone.
        exchanges = 0;
        const auto begin = std::chrono::steady_clock::now();
        startNext();
        if (!failed) // a refused start has settled already
            loop.exec();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        // Any iteration that falls short is reported as a failure and ends the run instead of
        // recording a meaningless time.
        if (failed || exchanges != kExchanges) {
            bench::fail(state, "an exchange failed");
            break;
        }
        state.SetIterationTime(took.count());
        // Only the last completed iteration's time reaches the summary line.
        threadedSeconds = took.count();
    }
    // A rate counter: exchanges across all iterations divided by the run's time, e.g. 3 × 20000
    // over the total.
    state.counters["exchanges/s"] =
        benchmark::Counter(double(kExchanges) * state.iterations(), benchmark::Counter::kIsRate);
    sequencer.shutdown();
}

// The same exchanges as a plain write/read loop on one thread: the floor.
void BM_ExchangeDirect(benchmark::State &state) {
    SimulatedBus bus;
    auto module = bus.addModule(3);
    module->setRecordTranscript(false);
    // The module added just above is the bus's only device, so the first enumerated path is its
    // path.
    const std::string path = bus.enumerate().front().path;
    auto writer = bus.open(path, OpenMode::Write).handle;
    auto reader = bus.open(path, OpenMode::Read).handle;
    HidReport request{};
    request[1] = kStart;
    HidReport reply{};
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kExchanges; ++i) {
            writer->write(request);
            reader->read(reply, 100);
            // Keeps the reply from being optimized away.
            benchmark::DoNotOptimize(reply);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        state.SetIterationTime(took.count());
        directSeconds = took.count();
    }
    state.counters["exchanges/s"] =
        benchmark::Counter(double(kExchanges) * state.iterations(), benchmark::Counter::kIsRate);
    // Runs here because this benchmark is registered after the threaded one, so both times are
    // normally set by now.
    addSummary();
}
const bench::Registration exchanges([](bool smoke) {
    // Manual time leaves each benchmark's setup outside the timed span; a smoke run times each
    // loop once, a normal run three times.
    const int iterations = smoke ? 1 : 3;
    benchmark::RegisterBenchmark("BM_ExchangeThroughReaderThread", BM_ExchangeThroughReaderThread)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
    benchmark::RegisterBenchmark("BM_ExchangeDirect", BM_ExchangeDirect)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations);
});

} // namespace
