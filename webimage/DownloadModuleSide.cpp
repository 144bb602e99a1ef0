/*
 * The module's handling of web-image download reports: byte 2 of each request chooses whether to
 * empty the stored image, append one chunk or mark the image complete. Every request, known or
 * not, gets a reply that is all zero except byte 1, which repeats the request's byte 1.
 */
#include "webimage/DownloadModuleSide.h"

#include "webimage/DownloadStates.h"

namespace talvorn {
namespace {

std::optional<HidReport> answerDownload(const HidReport &request, ModuleMemory &memory,
                                        const ModuleTraits &) {
    // Command bytes other than the three below leave memory untouched but are still answered.
    switch (request[2]) {
    case kBeginImage:
        memory.image.clear();
        memory.imageComplete = false;
        break;
    case kImageData: {
        // No byte count travels: every data report brings a whole chunk.
        const auto chunk = request.begin() + kImageChunkOffset;
        memory.image.insert(memory.image.end(), chunk, chunk + kImageChunkSize);
        break;
    }
    case kEndImage:
        memory.imageComplete = true;
        break;
    default:
        break;
    }
    HidReport reply{};
    reply[1] = request[1];
    return reply;
}

} // namespace

const ModuleSide &DownloadModuleSide() {
    // Built once, on the first call, and shared by every caller afterwards; it answers only the
    // kWebImage channel.
    static const ModuleSide side{{kWebImage}, answerDownload};
    return side;
}

} // namespace talvorn
