// The module's replies, fed to every conversation in turn through the sequencer that runs
// them. Input byte 0 sets the size of the image the download sends (1 to 1021 bytes); the
// rest is a run of 65-byte replies, and a shorter tail is a short read. Whatever the
// replies say, a conversation sends at most one report per reply and one exactly when it
// expects an answer, ends in its result or a typed failure or rests, and a result is
// whole: every image byte sent in order, the MAC address from the last reply.

#include "config/ConfigRead.h"
#include "protocol/Conversation.h"
#include "protocol/IdentityCheck.h"
#include "protocol/Sequencer.h"
#include "registry/ConversationRegistry.h"
#include "tests/fuzz/FuzzCheck.h"
#include "webimage/DownloadStates.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <map>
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

ConversationInputs inputsWithImageOf(std::size_t size) {
    ConversationInputs inputs;
    inputs.clock = [] { return QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0), QTimeZone::utc()); };
    for (std::size_t i = 0; i < size; ++i)
        inputs.image.bytes.push_back(std::uint8_t(i * 7 + 1));
    return inputs;
}

// What some results must hold beyond what every conversation owes: the last reply's MAC
// address, every image byte at its place. A conversation without an entry owes only the
// registry's report count.
using ResultCheck = void (*)(const Conversation &ended, const HidReport &lastReply,
                             const std::vector<HidReport> &sent);
const std::map<QString, ResultCheck> kResultChecks = {
    {QStringLiteral("read"),
     [](const Conversation &ended, const HidReport &lastReply, const std::vector<HidReport> &) {
         const auto &mac = static_cast<const ConfigReadConversation &>(ended).macAddress();
         check(std::equal(mac.begin(), mac.end(), lastReply.begin() + 2));
     }},
    {QStringLiteral("download"),
     [](const Conversation &ended, const HidReport &, const std::vector<HidReport> &sent) {
         const auto &download = static_cast<const DownloadConversation &>(ended);
         const std::vector<std::uint8_t> &image = download.image().bytes;
         std::size_t index = 0;
         for (const HidReport &report : sent) {
             if (report[1] != kWebImage || report[2] != kImageData)
                 continue;
             const std::size_t n =
                 std::min<std::size_t>(std::size_t(kImageChunkSize), image.size() - index);
             check(n > 0);
             check(std::equal(report.begin() + kImageChunkOffset,
                              report.begin() + kImageChunkOffset + n,
                              image.begin() + std::ptrdiff_t(index)));
             index += n;
         }
         check(index == image.size() && download.bytesSent() == download.image().size());
     }},
};

void run(const ConversationKind &kind, const ConversationInputs &inputs,
         std::span<const std::uint8_t> replies) {
    CheckingFrontend frontend;
    std::vector<HidReport> sent;
    Sequencer sequencer(frontend, [&sent](const HidReport &report) { sent.push_back(report); });
    std::unique_ptr<Conversation> made = kind.make(inputs);
    const Conversation *conversation = made.get();
    int completions = 0;
    bool done = false;
    HidReport lastReply{};
    sequencer.begin(std::move(made), [&](std::unique_ptr<Conversation> owned,
                                         const ConversationOutcome &outcome) {
        const Conversation &ended = *owned;
        check(&ended == conversation);
        ++completions;
        check(!done); // nothing follows a result
        if (outcome.failure) {
            // The identity, or the conversation's own refusal in its own words.
            check(*outcome.failure == ConversationFailure::NotWebServer ||
                  *outcome.failure == ConversationFailure::Refused);
            check(!outcome.message.isEmpty());
            return;
        }
        done = true;
        check(int(sent.size()) == kind.reportsForResult(ended));
        check(ended.identity() && ended.identity()->isWebServer);
        check(!kind.resultText(ended).isEmpty());
        if (const auto extra = kResultChecks.find(kind.name); extra != kResultChecks.end())
            extra->second(ended, lastReply, sent);
    });
    check(sent.size() == 1 && sent[0][0] == 0 && sent[0][1] == kStart);
    check(sequencer.commsState() == kind.states.front());

    std::size_t replyCount = 0;
    for (std::size_t at = 0; at < replies.size(); at += kReportSize) {
        const std::size_t count = std::min(kReportSize, replies.size() - at);
        HidReport reply{};
        std::copy_n(replies.begin() + at, count, reply.begin());
        const bool wasRunning = sequencer.conversation() != nullptr;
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
        if (!sequencer.conversation())
            check(sequencer.commsState() == kIdle);
        else
            check(std::ranges::count(kind.states, sequencer.commsState()) == 1);
        check(sent.size() <= replyCount + 1);
    }
    check(completions <= 1); // once per conversation, a late result after a refusal too
    check(completions <= int(replyCount));
    if (!sequencer.conversation())
        check(!frontend.progressVisible);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const ConversationInputs inputs = inputsWithImageOf(1 + std::size_t(data[0]) * 4);
    const std::span<const std::uint8_t> replies(data + 1, size - 1);
    for (const ConversationKind &kind : Conversations())
        run(kind, inputs, replies);
    return 0;
}
