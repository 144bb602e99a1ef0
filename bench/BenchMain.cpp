#include "bench/BenchSummary.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace talvorn::bench {

std::vector<std::string> &summaryLines() {
    static std::vector<std::string> lines;
    return lines;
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
