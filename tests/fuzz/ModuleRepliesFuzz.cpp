// The module's replies, fed to every conversation in turn through the sequencer that runs
// them. Input byte 0 sets the size of the image the download sends (1 to 1021 bytes); the
// rest is a run of 65-byte replies, and a shorter tail is a short read. Whatever the
// replies say, a conversation sends at most one report per reply and one exactly when it
// expects an answer, ends in its result or a typed failure or rests, and a result is
// whole: every image byte sent in order, the MAC address from the last reply.

#include "clock/ClockConversation.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "protocol/Conversation.h"
#include "protocol/Sequencer.h"
#include "tests/fuzz/FuzzCheck.h"
#include "webimage/DownloadStates.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <vector>

using namespace talvorn;
using fuzz::check;

namespace {

class CheckingFrontend final : public Frontend {
  public:
    bool progressVisible = false;
    int boxes = 0;
    void addLogLine(const QString &) override {}
    void clearLog() override {}
    void showError(const QString &text) override {
        check(!text.isEmpty());
        ++boxes;
    }
    void showInformation(const QString &) override { ++boxes; }
    void showProgress(std::int64_t done, std::int64_t total) override {
        check(0 <= done && done <= total && total > 0);
        progressVisible = true;
    }
    void hideProgress() override { progressVisible = false; }
};

WebImage imageOfSize(std::size_t size) {
    WebImage image;
    for (std::size_t i = 0; i < size; ++i)
        image.bytes.push_back(std::uint8_t(i * 7 + 1));
    return image;
}

QDateTime fixedClock() {
    return QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0), QTimeZone::utc());
}

// Reports an ended conversation sends, start report included.
int reportsForResult(const Conversation &conversation) {
    if (dynamic_cast<const IdentityConversation *>(&conversation))
        return 1;
    if (dynamic_cast<const ClockConversation *>(&conversation))
        return 2;
    if (dynamic_cast<const ConfigWriteConversation *>(&conversation))
        return 7; // start, begin write, four block parts, end write
    if (dynamic_cast<const ConfigReadConversation *>(&conversation))
        return 6; // start, four block parts, MAC address
    const auto &download = dynamic_cast<const DownloadConversation &>(conversation);
    const int chunks = (download.image().size() + kImageChunkSize - 1) / kImageChunkSize;
    return 3 + chunks; // start, begin image, the chunks, end image
}

void run(std::shared_ptr<Conversation> conversation, std::span<const std::uint8_t> replies) {
    CheckingFrontend frontend;
    std::vector<HidReport> sent;
    Sequencer sequencer(frontend, [&sent](const HidReport &report) { sent.push_back(report); });
    const bool isClock = dynamic_cast<ClockConversation *>(conversation.get()) != nullptr;
    auto *download = dynamic_cast<DownloadConversation *>(conversation.get());
    int completions = 0;
    bool done = false;
    HidReport lastReply{};
    sequencer.begin(conversation, [&](Conversation &ended, const ConversationOutcome &outcome) {
        check(&ended == conversation.get());
        ++completions;
        check(!done); // nothing follows a result
        if (outcome.failure) {
            check(*outcome.failure == ConversationFailure::NotWebServer ||
                  (isClock && *outcome.failure == ConversationFailure::NoClock));
            check(!outcome.message.isEmpty());
            return;
        }
        done = true;
        check(int(sent.size()) == reportsForResult(ended));
        if (auto *read = dynamic_cast<ConfigReadConversation *>(&ended))
            check(std::equal(read->macAddress().begin(), read->macAddress().end(),
                             lastReply.begin() + 2));
        if (auto *clock = dynamic_cast<ClockConversation *>(&ended))
            check(clock->moduleTime().has_value());
        if (download)
            check(download->bytesSent() == download->image().size());
        check(ended.identity() && ended.identity()->isWebServer);
    });
    check(sent.size() == 1 && sent[0][0] == 0 && sent[0][1] == kStart);

    std::size_t replyCount = 0;
    for (std::size_t at = 0; at < replies.size(); at += kReportSize) {
        const std::size_t count = std::min(kReportSize, replies.size() - at);
        HidReport reply{};
        std::copy_n(replies.begin() + at, count, reply.begin());
        const bool wasRunning = sequencer.running() != nullptr;
        const std::size_t before = sent.size();
        // The receive report keeps the previous reply's bytes past a short read; a reply
        // with nothing running is dropped whole.
        if (wasRunning)
            std::copy_n(reply.begin(), count, lastReply.begin());
        const Sequencer::After after = sequencer.reply(reply, int(count));
        ++replyCount;
        const std::size_t newReports = sent.size() - before;
        check(newReports <= 1);
        check((after == Sequencer::After::ReplyDue) == (newReports == 1));
        check(wasRunning || (after == Sequencer::After::Idle && newReports == 0));
        check(std::equal(lastReply.begin(), lastReply.end(), sequencer.receiveReport().begin()));
        if (!sequencer.running())
            check(sequencer.commsState() == kIdle);
        check(sent.size() <= replyCount + 1);
    }
    check(isClock || completions <= 1);
    check(completions <= int(replyCount));
    if (download && !sequencer.running())
        check(!frontend.progressVisible);

    // Every data report carries the image's next bytes at their place.
    if (download) {
        std::size_t index = 0;
        for (const HidReport &report : sent) {
            if (report[1] != kWebImage || report[2] != kImageData)
                continue;
            const std::size_t n = std::min<std::size_t>(std::size_t(kImageChunkSize),
                                                        download->image().bytes.size() - index);
            check(n > 0);
            check(std::equal(report.begin() + kImageChunkOffset,
                             report.begin() + kImageChunkOffset + n,
                             download->image().bytes.begin() + std::ptrdiff_t(index)));
            index += n;
        }
        check(index == std::size_t(download->bytesSent()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t imageSize = 1 + std::size_t(data[0]) * 4;
    const std::span<const std::uint8_t> replies(data + 1, size - 1);
    run(std::make_shared<IdentityConversation>(), replies);
    run(std::make_shared<ConfigReadConversation>(ServerConfig{}), replies);
    run(std::make_shared<ConfigWriteConversation>(ServerConfig{}), replies);
    run(std::make_shared<ClockSetConversation>(fixedClock), replies);
    run(std::make_shared<ClockReadConversation>(), replies);
    run(std::make_shared<DownloadConversation>(imageOfSize(imageSize)), replies);
    return 0;
}
