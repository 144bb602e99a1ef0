#pragma once

#include <string>
#include <vector>

namespace talvorn::bench {

// Lines printed after all benchmarks have run: the figures the targets speak of.
std::vector<std::string> &summaryLines();

} // namespace talvorn::bench
