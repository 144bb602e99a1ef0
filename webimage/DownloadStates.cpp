#include "webimage/DownloadStates.h"

namespace talvorn {

DownloadConversation::DownloadConversation(WebImage image)
    : Conversation(kDownloadStart, IdentityLog::Add), image_(std::move(image)) {}

// Reply to the start report.
Answer DownloadConversation::started(HidReport &transmit, Frontend &frontend) {
    byteIndex_ = 0;
    frontend.showProgress(0, image_.size());
    transmit[1] = kWebImage;
    transmit[2] = kBeginImage;
    moveTo(kDownloadFirstChunk);
    return Answer::send();
}

// Reply to the begin-image report or to a data report that was not the last.
Answer DownloadConversation::sendChunk(HidReport &transmit, Frontend &frontend) {
    const std::int32_t size = image_.size();
    moveTo(kDownloadChunk);
    transmit[1] = kWebImage;
    transmit[2] = kImageData;
    frontend.showProgress(byteIndex_, size);
    // No byte count travels: a short last chunk leaves the previous report's bytes behind.
    // The state moves to the end with the chunk that reaches it, so the index is inside
    // the image whenever a chunk starts.
    for (std::size_t slot = 0; slot < std::size_t(kImageChunkSize); ++slot) {
        transmit[kImageChunkOffset + slot] = image_.bytes[std::size_t(byteIndex_)];
        ++byteIndex_;
        if (byteIndex_ >= size) {
            moveTo(kDownloadEnd);
            break;
        }
    }
    return Answer::send();
}

Answer DownloadConversation::next(const HidReport &, HidReport &transmit, Frontend &frontend) {
    switch (state()) {
    case kDownloadFirstChunk:
    case kDownloadChunk:
        return sendChunk(transmit, frontend);
    case kDownloadEnd:
        // Reply to the last data report.
        transmit[1] = kWebImage;
        transmit[2] = kEndImage;
        moveTo(kDownloadDone);
        return Answer::send();
    case kDownloadDone:
        // Reply to the end-image report.
        return Answer::done();
    default:
        return Answer::rest();
    }
}

} // namespace talvorn
