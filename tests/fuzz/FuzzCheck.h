#pragma once

#include <cstddef>
#include <cstdint>

namespace talvorn::fuzz {

// A broken rule stops the run where it broke, and libFuzzer keeps the input.
inline void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

} // namespace talvorn::fuzz
