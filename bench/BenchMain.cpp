#include "bench/BenchSummary.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace talvorn::bench {

namespace {
std::vector<std::pair<std::string, std::string>> &lines() {
    static std::vector<std::pair<std::string, std::string>> keyed;
    return keyed;
}
} // namespace

void setSummaryLine(const std::string &key, const std::string &line) {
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

} // namespace talvorn::bench

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::puts("");
    for (const std::string &line : talvorn::bench::summaryLines())
        std::puts(line.c_str());
    return 0;
}
