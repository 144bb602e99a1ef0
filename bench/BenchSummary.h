#pragma once

#include <string>
#include <vector>

namespace talvorn::bench {

// Lines printed after all benchmarks have run: the figures the targets speak of. A
// benchmark runs several times while its length is settled; the last run of each key
// is the one printed.
void setSummaryLine(const std::string &key, const std::string &line);
std::vector<std::string> summaryLines();

} // namespace talvorn::bench
