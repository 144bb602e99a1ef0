#include "webimage/DownloadStates.h"

#include "device/IdentityCheck.h"

namespace talvorn {
namespace {

// Reply to the start report.
void StartImage(Session &session) {
    if (!CheckIdentity(session, IdentityLog::Add))
        return;
    Frontend &frontend = session.frontend();
    frontend.setProgressVisible(true);
    session.byteIndex = 0;
    session.blockNumber = 0;
    session.send(kWebImage, kBeginImage);
    session.commsState = kDownloadFirstChunk;
    frontend.setProgressPosition(0);
    frontend.setProgressVisible(true);
}

// Reply to the begin-image report or to a data report that was not the last.
void SendChunk(Session &session, const WebImage &image) {
    const std::int32_t size = image.size();
    if (session.byteIndex < 0 || session.byteIndex >= size) {
        // A report left over from an abandoned download can arrive after a smaller image
        // was loaded: the image no longer holds the index, so this download cannot go on.
        session.commsState = kIdle;
        return;
    }
    session.commsState = kDownloadChunk;
    HidReport &report = session.transmitReport;
    report[1] = kWebImage;
    report[2] = kImageData;
    // From the index before this chunk: the first data report shows 0, none shows 100.
    session.frontend().setProgressPosition(session.byteIndex * 100 / size);
    // No byte count travels: a short last chunk leaves the previous report's bytes behind.
    for (std::size_t slot = 0; slot < std::size_t(kImageChunkSize); ++slot) {
        report[kImageChunkOffset + slot] = image.bytes[std::size_t(session.byteIndex)];
        ++session.byteIndex;
        if (session.byteIndex >= size) {
            session.commsState = kDownloadEnd;
            break;
        }
    }
    session.send();
}

// Reply to the last data report.
void EndImage(Session &session) {
    session.send(kWebImage, kEndImage);
    session.commsState = kDownloadDone;
}

// Reply to the end-image report.
void FinishDownload(Session &session, const WebImage &image) {
    session.commsState = kIdle;
    Frontend &frontend = session.frontend();
    frontend.setProgressPosition(0);
    frontend.setProgressVisible(false);
    frontend.showInformation(QStringLiteral("Download complete\rFile size: ") +
                             QString::number(image.size()) + QStringLiteral(" bytes"));
}

} // namespace

void HandleDownloadState(Session &session, const WebImage &image) {
    switch (session.commsState) {
    case kDownloadStart:
        StartImage(session);
        break;
    case kDownloadFirstChunk:
    case kDownloadChunk:
        SendChunk(session, image);
        break;
    case kDownloadEnd:
        EndImage(session);
        break;
    case kDownloadDone:
        FinishDownload(session, image);
        break;
    default:
        break;
    }
}

} // namespace talvorn
