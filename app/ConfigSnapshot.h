#pragma once

#include "persist/SettingsFileCodec.h"

namespace talvorn {

// The record as it stood when the window's configuration last counted as saved: at
// start-up and after each data file save or load.
class ConfigSnapshot {
public:
    using Bytes = SettingsRecordBytes;

    void take(const Bytes &record) { bytes_ = record; }
    // Every byte counts, the text tails behind their zero and the reserved byte included.
    bool differsFrom(const Bytes &record) const { return bytes_ != record; }
    const Bytes &bytes() const { return bytes_; }

private:
    Bytes bytes_{};
};

} // namespace talvorn
