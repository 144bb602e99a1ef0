/*
 * Runs the registered benchmarks as one program. Registration objects queue their adders during
 * static initialization. Then main strips --smoke, builds the Qt application and calls each adder
 * with that flag. It passes the rest of the command line to Google Benchmark, prints the summary
 * lines, and exits nonzero when any benchmark called fail.
 */
#include "bench/BenchSummary.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace talvorn::bench {

namespace {
// Function-local statics already exist when a Registration in another file is constructed,
// whatever order the files initialize in.
std::vector<std::pair<std::string, std::string>> &lines() {
    static std::vector<std::pair<std::string, std::string>> keyed;
    return keyed;
}
std::vector<std::function<void(bool)>> &registrations() {
    static std::vector<std::function<void(bool)>> all;
    return all;
}
bool failed = false;
} // namespace

void setSummaryLine(const std::string &key, const std::string &line) {
    // An existing key is overwritten in place, so lines keep the order in which their keys first
    // appeared.
    for (auto &[existing, text] : lines())
        if (existing == key) {
            text = line;
            return;
        }
    lines().emplace_back(key, line);
}

std::vector<std::string> summaryLines() {
    std::vector<std::string> out;
    for (const auto &entry : lines())
        out.push_back(entry.second);
    return out;
}

void fail(benchmark::State &state, const std::string &reason) {
    failed = true;
    state.SkipWithError(reason.c_str());
}

Registration::Registration(std::function<void(bool smoke)> add) {
    registrations().push_back(std::move(add));
}

} // namespace talvorn::bench

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
            // Shifts the later arguments down so Google Benchmark never sees --smoke; left in,
            // ReportUnrecognizedArguments would end the run with status 1.
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    QApplication app(argc, argv);
    for (const auto &add : talvorn::bench::registrations())
        add(smoke);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::puts("");
    for (const std::string &line : talvorn::bench::summaryLines())
        std::puts(line.c_str());
    return talvorn::bench::failed ? 1 : 0;
}
