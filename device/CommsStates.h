#pragma once

#include <cstdint>

namespace talvorn {

// The sequencer's state numbers (CommsState). Each conversation owns a run of them and
// names its own steps after them; 0 is idle. These are the first states of each
// conversation, which its start report's reply (the identity) is handled in.
enum CommsStates : std::uint32_t {
    kIdle = 0,
    kIdentifyOnly = 1, // the start report alone: who is there
    kDownloadStart = 2,
    kWriteStart = 7,
    kReadStart = 15,
    kClockSetStart = 40,
    kClockReadStart = 41,
};

} // namespace talvorn
