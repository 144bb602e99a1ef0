#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace talvorn::bench {

// Lines printed after all benchmarks have run: the figures the targets speak of. A
// benchmark runs several times while its length is settled; the last run of each key
// is the one printed.
void setSummaryLine(const std::string &key, const std::string &line);
std::vector<std::string> summaryLines();

// A benchmark that could not measure: skipped with the reason, and the program's exit
// status says so, so a smoke run in CI fails instead of printing an error and passing.
void fail(benchmark::State &state, const std::string &reason);

// Benchmarks register through this, once the command line is known: a smoke run
// (--smoke, as CI runs it) times each case once, to show that it still runs; its figures
// mean nothing.
class Registration {
  public:
    explicit Registration(std::function<void(bool smoke)> add);
};

} // namespace talvorn::bench
