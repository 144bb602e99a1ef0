#include "webimage/DownloadStates.h"
#include "WebImageTestSupport.h"
#include "sim/SimulatedModule.h"
#include "support/SequencerHarness.h"

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// The download's states against a simulated module, without a thread: each reply the
// module has ready is handed to the sequencer, as the reader thread would.
struct DownloadHarness : SequencerHarness {
    SimulatedModule module;
    WebImage image;
    DownloadConversation *download = nullptr;

    explicit DownloadHarness(int size) {
        image.bytes = patternImage(size);
        onSend = [this](const HidReport &report) { module.receive(module.generation(), report); };
    }

    // Hands over the module's replies until it has nothing more to answer.
    void answer() {
        HidReport ready{};
        for (int guard = 0; guard < 10000 && module.read(module.generation(), ready, 0) > 0;
             ++guard)
            reply(ready);
    }

    // From the start report until the module has nothing more to answer.
    void run() {
        download = start(std::make_unique<DownloadConversation>(image));
        answer();
    }

    std::vector<HidReport> dataReports() const {
        std::vector<HidReport> data;
        for (const HidReport &report : module.reportsReceived())
            if (report[1] == 'w' && report[2] == 'd')
                data.push_back(report);
        return data;
    }
};

HidReport dataReport(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    HidReport report{};
    report[1] = 'w';
    report[2] = 'd';
    for (const auto &[at, value] : bytes)
        report[std::size_t(at)] = value;
    return report;
}

} // namespace

struct DownloadCase {
    int size;
    int dataReports;
    int lastChunk;
    std::vector<int> progress; // every position set, in order; empty: not checked here
};

class DownloadSizes : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadSizes, SendsTheImageInChunksAndEnds) {
    const DownloadCase &c = GetParam();
    DownloadHarness h(c.size);
    h.run();

    // S, w f, the data reports, w e; each answered.
    const auto received = h.module.reportsReceived();
    ASSERT_EQ(received.size(), std::size_t(c.dataReports + 3));
    EXPECT_EQ(received.front()[1], 'S');
    EXPECT_EQ(received[1][1], 'w');
    EXPECT_EQ(received[1][2], 'f');
    EXPECT_EQ(received.back()[1], 'w');
    EXPECT_EQ(received.back()[2], 'e');
    EXPECT_EQ(h.module.transcript().size(), 2 * received.size());

    const auto data = h.dataReports();
    ASSERT_EQ(data.size(), std::size_t(c.dataReports));
    for (std::size_t k = 0; k < data.size(); ++k) {
        const int length = k + 1 == data.size() ? c.lastChunk : kImageChunkSize;
        for (int s = 0; s < length; ++s)
            ASSERT_EQ(data[k][3 + std::size_t(s)], h.image.bytes[k * 32 + std::size_t(s)])
                << "report " << k << " slot " << s;
    }

    // The module kept what it got: the image, then what the last report carried behind it.
    const auto kept = h.module.receivedImage();
    ASSERT_GE(kept.size(), h.image.bytes.size());
    EXPECT_TRUE(std::equal(h.image.bytes.begin(), h.image.bytes.end(), kept.begin()));
    EXPECT_TRUE(h.module.imageComplete());

    EXPECT_EQ(h.state(), kIdle);
    ASSERT_EQ(h.outcomes.size(), 1u);
    EXPECT_TRUE(h.outcomes[0].done());
    EXPECT_EQ(h.download->bytesSent(), c.size);
    RecordingFrontend &frontend = h.frontend;
    EXPECT_FALSE(frontend.progressVisible);
    EXPECT_TRUE(frontend.informations.isEmpty()) << "the window shows the result";
    EXPECT_TRUE(frontend.errors.isEmpty());
    // Begin at 0, one per data report, the reset at the end; never 100.
    ASSERT_EQ(frontend.progressPositions.size(), c.dataReports + 2);
    EXPECT_FALSE(frontend.progressPositions.contains(100));
    if (!c.progress.empty()) {
        EXPECT_EQ(
            std::vector<int>(frontend.progressPositions.begin(), frontend.progressPositions.end()),
            c.progress);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ImageSizes, DownloadSizes,
    ::testing::Values(DownloadCase{100, 4, 4, {0, 0, 32, 64, 96, 0}},
                      DownloadCase{32, 1, 32, {0, 0, 0}}, DownloadCase{33, 2, 1, {0, 0, 96, 0}},
                      DownloadCase{1, 1, 1, {0, 0, 0}}, DownloadCase{64, 2, 32, {0, 0, 50, 0}},
                      DownloadCase{131000, 4094, 24, {}}),
    [](const auto &info) { return "Bytes" + std::to_string(info.param.size); });

TEST(DownloadStates, HundredBytesShowsEverythingInOrder) {
    DownloadHarness h(100);
    h.module.setSerialNumber(7);
    h.module.setAppwareVersion("W1");
    h.run();
    // Each chunk's position is shown before its report goes; the bar is hidden before
    // the window is told the result.
    EXPECT_EQ(h.frontend.events,
              (QStringList{"send:S", "log:Appware Version:W1", "log:Serial Number: 7",
                           "progress:show", "progress:0", "send:w", "progress:0", "send:w",
                           "progress:32", "send:w", "progress:64", "send:w", "progress:96",
                           "send:w", "send:w", "progress:0", "progress:hide"}));
    ASSERT_EQ(h.outcomes.size(), 1u);
    EXPECT_TRUE(h.outcomes[0].done());
    EXPECT_EQ(h.download->bytesSent(), 100);
    // The short last chunk: image bytes 96..99 at 3..6, then 68..95 from the report before.
    const auto data = h.dataReports();
    ASSERT_EQ(data.size(), 4u);
    HidReport expected = dataReport({});
    for (int s = 0; s < 32; ++s)
        expected[3 + std::size_t(s)] = h.image.bytes[std::size_t(s < 4 ? 96 + s : 64 + s)];
    EXPECT_EQ(toHex(data[3]), toHex(expected));
}

TEST(DownloadStates, ThirtyThreeBytesLeavesTheFirstChunkBehindTheLastByte) {
    DownloadHarness h(33);
    h.run();
    const auto data = h.dataReports();
    ASSERT_EQ(data.size(), 2u);
    HidReport first = dataReport({});
    for (int s = 0; s < 32; ++s)
        first[3 + std::size_t(s)] = h.image.bytes[std::size_t(s)];
    EXPECT_EQ(toHex(data[0]), toHex(first));
    HidReport second = first;
    second[3] = h.image.bytes[32];
    EXPECT_EQ(toHex(data[1]), toHex(second));
}

TEST(DownloadStates, UnwrittenBytesKeepWhatEarlierReportsLeft) {
    DownloadHarness h(40);
    HidReport &transmit = h.transmitReport();
    transmit[2] = 0x99; // overwritten by every report of the download
    transmit[5] = 0x55; // data slot 2: overwritten by the first chunk
    transmit[40] = 0xA5;
    transmit[64] = 0x5A;
    h.run();
    const auto received = h.module.reportsReceived();
    ASSERT_EQ(received.size(), 5u);
    // The start report carries the leftovers; the begin and end reports only bytes 1 and 2.
    EXPECT_EQ(received[0][2], 0x99);
    EXPECT_EQ(received[1][3], 0x00);
    for (const HidReport &report : received) {
        EXPECT_EQ(report[0], 0);
        EXPECT_EQ(report[40], 0xA5);
        EXPECT_EQ(report[64], 0x5A);
    }
    EXPECT_EQ(received[2][5], h.image.bytes[2]);
    // The end report keeps the last chunk's bytes: 32..39, then 8..31 of the first.
    HidReport end = dataReport({{2, 'e'}, {40, 0xA5}, {64, 0x5A}});
    for (int s = 0; s < 32; ++s)
        end[3 + std::size_t(s)] = h.image.bytes[std::size_t(s < 8 ? 32 + s : s)];
    EXPECT_EQ(toHex(received[4]), toHex(end));
}

TEST(DownloadStates, AnyReplyAdvancesTheLaterStates) {
    DownloadHarness h(40);
    h.download = h.start(std::make_unique<DownloadConversation>(h.image));
    HidReport reply{};
    ASSERT_GT(h.module.read(h.module.generation(), reply, 0), 0);
    h.reply(reply); // the identity
    ASSERT_EQ(h.state(), kDownloadFirstChunk);
    h.sent.clear();
    const std::uint32_t expectedNext[] = {kDownloadChunk, kDownloadEnd, kDownloadDone, kIdle};
    for (const std::uint32_t next : expectedNext) {
        reply.fill(0xEE); // content does not matter
        h.reply(reply);
        EXPECT_EQ(h.state(), next);
    }
    EXPECT_EQ(h.sent.size(), 3u);
    ASSERT_EQ(h.outcomes.size(), 1u);
    EXPECT_TRUE(h.outcomes[0].done());
    EXPECT_EQ(h.download->bytesSent(), 40);
}

// A download that replaces a larger one mid-way counts from its own first byte: the
// reply still due to the abandoned one is dropped, and no chunk reads past the new image.
TEST(DownloadStates, ADownloadThatReplacesALargerOneSendsOnlyItsOwnImage) {
    DownloadHarness h(100);
    WebImage larger;
    larger.bytes = patternImage(5000);
    const auto abandoned = h.start(std::make_unique<DownloadConversation>(larger));
    HidReport reply{};
    for (int i = 0; i < 12; ++i) { // the answers to S, to the begin report, to ten chunks
        ASSERT_GT(h.module.read(h.module.generation(), reply, 0), 0);
        h.reply(reply);
    }
    ASSERT_EQ(abandoned->bytesSent(), 10 * kImageChunkSize + kImageChunkSize);
    h.sequencer.abandon();
    EXPECT_FALSE(h.frontend.progressVisible);
    // The reply to the abandoned download's last report comes with nothing running.
    ASSERT_GT(h.module.read(h.module.generation(), reply, 0), 0);
    const std::size_t sentBefore = h.sent.size();
    EXPECT_EQ(h.reply(reply), Sequencer::After::Idle);
    EXPECT_EQ(h.sent.size(), sentBefore);

    h.frontend.progressPositions.clear();
    h.run();
    EXPECT_EQ(h.state(), kIdle);
    ASSERT_EQ(h.outcomes.size(), 1u) << "the abandoned download tells no one";
    EXPECT_TRUE(h.outcomes[0].done());
    EXPECT_EQ(h.download->bytesSent(), 100);
    EXPECT_EQ(
        std::vector<int>(h.frontend.progressPositions.begin(), h.frontend.progressPositions.end()),
        (std::vector<int>{0, 0, 32, 64, 96, 0}));
    const auto kept = h.module.receivedImage();
    ASSERT_EQ(kept.size(), 4u * kImageChunkSize);
    EXPECT_TRUE(std::equal(h.image.bytes.begin(), h.image.bytes.end(), kept.begin()));
    EXPECT_TRUE(h.module.imageComplete());
}

