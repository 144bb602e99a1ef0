/*
 * Tests for the report trace, the password redaction and the hidapi bus. A traced probe over a
 * simulated bus must write a header and then one hex line per report. A trace into a FIFO must
 * raise no Qt warning, and a full disk must reach the failure handler only once. Redaction masks
 * are checked step by step, so their state carries over between reports. Hardware ID text and its
 * matching are checked, and a real enumeration with no module attached must end in NotFound.
 */
#include "config/PasswordTraceRedaction.h"
#include "device/HidapiBus.h"
#include "device/ReportTrace.h"
#include "protocol/BlockingDriver.h"
#include "sim/SimulatedBus.h"
#include "support/EventWait.h"
#include "support/ProbeConversation.h"
#include "support/RecordingFrontend.h"
#include "support/SmallFileSystem.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace talvorn;
using namespace talvorn::test;
using namespace std::string_literals;

TEST(ReportTrace, EveryReportInBothDirectionsIsOneLineWithItsBytesInHex) {
    QTemporaryDir dir;
    const QString file = dir.filePath("trace.txt");
    SimulatedBus simulated;
    simulated.addModule(3, "sim:traced");
    // TracingBus sits between the driver and the simulated bus, so each report passing in either
    // direction is also handed to the ReportTrace writing the file.
    TracingBus bus(simulated, std::make_shared<ReportTrace>(file));
    RecordingFrontend frontend;
    {
        // The driver lives in its own block, so it is gone before the trace file is opened for
        // reading.
        BlockingDriver driver(bus, frontend);
        EXPECT_EQ(driver.run(std::make_unique<ProbeConversation>(kProbeState)).outcome.failure,
                  ConversationFailure::Refused)
            << "a probe rests after the identity";
    }

    QFile trace(file);
    // Text: a trace has the system's line ends (CR LF on Windows).
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly | QIODevice::Text));
    // SkipEmptyParts drops the empty piece after the final line end, leaving the header, one OUT
    // line and one IN line.
    QStringList lines = QString::fromLatin1(trace.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.takeFirst().startsWith("# ")) << "a header line first";
    const QRegularExpression shape(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} (OUT|IN) sim:traced( [0-9A-F]{2}){65}$)");
    for (const QString &line : lines)
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    // Byte 0 is 00 and byte 1 is 'S' (0x53), matching the report the probe sends.
    EXPECT_TRUE(lines[0].contains(" OUT sim:traced 00 53 00 00"));
    EXPECT_TRUE(lines[1].contains(" IN sim:traced 00 53 00 01 02"));
}

#ifndef _WIN32
namespace {
// A message handler is a plain function pointer with no captured state, so it reaches the list
// through this global; while it is null, messages are dropped.
QStringList *capturedWarnings = nullptr;
void captureWarning(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (capturedWarnings)
        *capturedWarnings << message;
}
} // namespace

// A trace into a pipe (a FIFO another program reads): the lines arrive, with no warning
// about a file position a pipe does not have.
TEST(ReportTrace, IntoAPipeWithoutAWarning) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("trace");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    QByteArray received;
    // Opening a FIFO blocks until both a reader and a writer have it open, so the reader must run
    // on its own thread before ReportTrace opens the writing end.
    std::thread reader([&] {
        QFile in(fifo);
        if (in.open(QIODevice::ReadOnly))
            received = in.readAll();
    });
    QStringList warnings;
    capturedWarnings = &warnings;
    // The previous handler is kept so it can be restored once the trace is closed.
    const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
    {
        ReportTrace trace(fifo);
        EXPECT_TRUE(trace.isOpen()) << trace.errorString().toStdString();
        HidReport report{};
        report[1] = 'S';
        trace.recordOutgoing("sim:piped", report);
    }
    qInstallMessageHandler(previous);
    capturedWarnings = nullptr;
    // The trace closed at the end of the block above, which lets readAll see end of file so this
    // join returns.
    reader.join();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_TRUE(received.startsWith("# TALVORN report trace")) << received.toStdString();
    EXPECT_TRUE(received.contains(" OUT sim:piped 00 53 00")) << received.toStdString();
}
#endif

namespace {

// Each pair copies its bytes starting at its offset; the rest of the report stays zero. A
// std::string built with an s literal keeps embedded zero bytes.
HidReport reportWith(std::initializer_list<std::pair<std::size_t, std::string>> runs) {
    HidReport report{};
    for (const auto &[at, bytes] : runs)
        std::copy(bytes.begin(), bytes.end(), report.begin() + at);
    return report;
}

// Lists the set positions, each followed by a space: a mask with 9 and 10 set gives "9 10 ".
std::string hidden(const TraceRedaction::Hidden &mask) {
    std::string positions;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            positions += std::to_string(i) + ' ';
    return positions;
}

} // namespace

// The password leaves the utility in block 1's second part (D, 1) and comes back in the
// reply to its read (R, 1); the transmit report keeps the written bytes until later
// reports overwrite them, so those stay hidden too, each until it changes.
// A trace on a disk that fills up: the failure is told once, with the system's reason,
// whether it came before anyone listened (the header) or later; then the trace is quiet
// and the reports go on passing.
TEST(ReportTrace, AFullDiskIsToldOnce) {
    // The same checks run twice: once failing already on the header write, once failing only on
    // later reports.
    for (const bool fullAtStart : {true, false}) {
        SCOPED_TRACE(fullAtStart ? "full at the start" : "full later");
        SmallFileSystem fs;
        TALVORN_NEEDS_MOUNT(fs);
        if (fullAtStart)
            ASSERT_TRUE(fs.fill());
        ReportTrace trace(fs.filePath("trace.txt"));
        ASSERT_TRUE(trace.isOpen());
        QStringList told;
        trace.setFailureHandler([&told](const QString &reason) { told << reason; });
        if (!fullAtStart)
            ASSERT_TRUE(fs.fill());
        const HidReport report{};
        // Many writes follow the fill, so a handler called on each failed write would show up as
        // more than one entry.
        for (int i = 0; i < 300; ++i)
            trace.recordOutgoing("sim:talvorn-0", report);
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.front().contains("No space left on device")) << told.front().toStdString();
    }
}

TEST(PasswordTraceRedaction, HidesThePasswordWhereverItStillStands) {
    PasswordTraceRedaction redaction;
    // The s suffix keeps the embedded \0, so the password is 12 bytes; written at offset 3 it
    // covers positions 3 to 14, as writtenPositions says.
    const std::string pw = "Secret-pw\0xy"s;
    const std::string writtenPositions = "3 4 5 6 7 8 9 10 11 12 13 14 ";
    struct Step {
        const char *name;
        bool out;
        HidReport report;
        std::string hidden;
    };
    // The order matters. After the clock report overwrites bytes 3 to 8, only 9 to 14 stay hidden.
    // In the read reply, the 16 bytes from offset 2 (12 of password plus "TALV") are all hidden.
    const Step steps[] = {
        {"a report before any password", true, reportWith({{1, "S"}, {3, pw}}), ""},
        {"the password written", true, reportWith({{1, "D"}, {2, "\x01"}, {3, pw}}),
         writtenPositions},
        {"its reply", false, reportWith({{1, "D"}, {2, pw}}), ""},
        {"the end report still carries it", true, reportWith({{1, "Z"}, {2, "\x01"}, {3, pw}}),
         writtenPositions},
        {"the clock's fields overwrite the first six", true,
         reportWith({{1, "TW"}, {3, "\x0A\x14\x1E\x05\x06\x0C"}, {9, pw.substr(6)}}),
         "9 10 11 12 13 14 "},
        {"a byte put back later is no longer the password's", true, reportWith({{1, "S"}, {3, pw}}),
         "9 10 11 12 13 14 "},
        {"the read of block 1's second part", true,
         reportWith({{1, "R"}, {2, "\x01"}, {3, "\x0A\x14\x1E\x05\x06\x0C"}, {9, pw.substr(6)}}),
         "9 10 11 12 13 14 "},
        {"its reply: all that the read takes as the password", false,
         reportWith({{1, "R"}, {2, pw + "TALV"}}), "2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 "},
        {"the next reply is not", false, reportWith({{1, "M"}, {2, pw}}), ""},
        {"block 0's second part is no password", true,
         reportWith({{1, "D"}, {2, "\x00"s}, {3, std::string(62, '\xFF')}}), ""},
    };
    // One redaction object sees every step in turn, so each mask depends on the reports before it.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const auto mask = step.out ? redaction.outgoing("dev", step.report)
                                   : redaction.incoming("dev", step.report);
        EXPECT_EQ(hidden(mask), step.hidden);
    }
    // Another device has its own traffic.
    EXPECT_EQ(hidden(redaction.outgoing("other", reportWith({{1, "Z"}, {3, pw}}))), "");
}

TEST(HidapiBus, HardwareIdTextCarriesVendorProductAndRelease) {
    // Each number is written as four upper-case hex digits after its VID_, PID_ or REV_ label.
    EXPECT_EQ(HidapiBus::hardwareIdText(0x04D8, 0xFD37, 0x0003), "HID\\VID_04D8&PID_FD37&REV_0003");
    EXPECT_TRUE(hardwareIdMatches(HidapiBus::hardwareIdText(0x04d8, 0xfd37, 1), kMatchProgramMode));
    EXPECT_FALSE(hardwareIdMatches(HidapiBus::hardwareIdText(0x04d8, 0xfd37, 2), kMatchRunning));
    EXPECT_TRUE(hardwareIdMatches(HidapiBus::hardwareIdText(0x04d8, 0xfd37, 2), kMatchAnyRevision));
}

TEST(HidapiBus, WithoutAModuleTheCommandSaysCannotFind) {
    HidapiBus bus;
    // A real module on this machine would be found, so the test skips rather than fail.
    for (const HidInterfaceInfo &info : bus.enumerate())
        if (hardwareIdMatches(info.hardwareIds.front(), kMatchAnyRevision))
            GTEST_SKIP() << "a TALVORN module is attached to this machine";
    RecordingFrontend frontend;
    BlockingDriver driver(bus, frontend);
    EXPECT_EQ(driver.run(std::make_unique<ProbeConversation>(kProbeState)).outcome.failure,
              ConversationFailure::NotFound);
    // The frontend records each error text it is shown; exactly this one message is expected.
    EXPECT_EQ(frontend.errors, QStringList{"Cannot find TALVORN"});
}
