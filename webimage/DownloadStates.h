#pragma once

#include "device/Session.h"
#include "webimage/WebImage.h"

#include <cstdint>

namespace talvorn {

// Second byte of the web-image command.
enum WebImageStep : std::uint8_t {
    kBeginImage = 'f',
    kImageData = 'd',
    kEndImage = 'e',
};

// Image bytes per data report, at report bytes 3..34.
inline constexpr std::int32_t kImageChunkSize = 32;
inline constexpr std::size_t kImageChunkOffset = 3;

// The download's share of the sequencer: handles the reply in states 2 to 6 (state 2 with
// its identity check) and sends the next report. Does nothing in any other state.
void HandleDownloadState(Session &session, const WebImage &image);

} // namespace talvorn
