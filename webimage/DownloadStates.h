#pragma once

#include "protocol/Conversation.h"
#include "webimage/WebImage.h"

#include <cstdint>

namespace talvorn {

// The web-image command's letter; byte 2 says which step (WebImageStep).
inline constexpr std::uint8_t kWebImage = 'w';

// States of the download, each named for the reply it takes in. kDownloadStart checks the
// identity and sends the begin-image report.
enum DownloadStates : std::uint32_t {
    kDownloadStart = 2,
    kDownloadFirstChunk = 3,
    kDownloadChunk = 4,
    kDownloadDone = 5,
    kDownloadEnd = 6,
};

// Second byte of the web-image command.
enum WebImageStep : std::uint8_t {
    kBeginImage = 'f',
    kImageData = 'd',
    kEndImage = 'e',
};

// Image bytes per data report, at report bytes 3..34.
inline constexpr std::int32_t kImageChunkSize = 32;
inline constexpr std::size_t kImageChunkOffset = 3;

// The image download: the begin report, the image in chunks of 32 bytes, the end report.
// Shows its progress in bytes, from the index before each chunk (the first data report
// shows 0, none shows the whole).
class DownloadConversation final : public Conversation {
  public:
    // `image` must hold at least one byte, as the image loader makes sure.
    explicit DownloadConversation(WebImage image);

    QString name() const override { return QStringLiteral("Download Web Pages"); }
    bool showsProgress() const override { return true; }

    const WebImage &image() const { return image_; }
    // Image bytes put into data reports so far; the result once done.
    std::int32_t bytesSent() const { return byteIndex_; }

  protected:
    Answer started(HidReport &transmit, Frontend &frontend) override;
    Answer next(const HidReport &reply, HidReport &transmit, Frontend &frontend) override;

  private:
    Answer sendChunk(HidReport &transmit, Frontend &frontend);

    const WebImage image_;
    std::int32_t byteIndex_ = 0;
};

} // namespace talvorn
