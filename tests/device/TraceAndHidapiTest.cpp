#include "device/ConnectAndCheck.h"
#include "device/HidapiBus.h"
#include "device/ReportTrace.h"
#include "sim/SimulatedBus.h"
#include "support/RecordingFrontend.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

TEST(ReportTrace, EveryReportInBothDirectionsIsOneLineWithItsBytesInHex) {
    QTemporaryDir dir;
    const QString file = dir.filePath("trace.txt");
    SimulatedBus simulated;
    simulated.addModule(3, "sim:traced");
    TracingBus bus(simulated, std::make_shared<ReportTrace>(file));
    RecordingFrontend frontend;
    QObject window;
    int delivered = 0;
    DeviceLink link(bus, &window, [&](const HidReport &, int) { ++delivered; });
    Session session(frontend, [&](const HidReport &report) { link.write(report); });

    ASSERT_TRUE(StartConversation(link, session, kClockReadStart));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered == 1; }, 5000));
    link.shutdown();

    QFile trace(file);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(trace.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression shape(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} (OUT|IN) sim:traced( [0-9A-F]{2}){65}$)");
    for (const QString &line : lines)
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[0].contains(" OUT sim:traced 00 53 00 00"));
    EXPECT_TRUE(lines[1].contains(" IN sim:traced 00 53 00 01 02"));
}

TEST(HidapiBus, HardwareIdTextCarriesVendorProductAndRelease) {
    EXPECT_EQ(HidapiBus::hardwareIdText(0x04D8, 0xFD37, 0x0003), "HID\\VID_04D8&PID_FD37&REV_0003");
    EXPECT_TRUE(hardwareIdMatches(HidapiBus::hardwareIdText(0x04d8, 0xfd37, 1), kMatchProgramMode));
    EXPECT_FALSE(hardwareIdMatches(HidapiBus::hardwareIdText(0x04d8, 0xfd37, 2), kMatchRunning));
    EXPECT_TRUE(hardwareIdMatches(HidapiBus::hardwareIdText(0x04d8, 0xfd37, 2), kMatchAnyRevision));
}

TEST(HidapiBus, WithoutAModuleTheCommandSaysCannotFind) {
    HidapiBus bus;
    for (const HidInterfaceInfo &info : bus.enumerate())
        if (hardwareIdMatches(info.hardwareIds.front(), kMatchAnyRevision))
            GTEST_SKIP() << "a TALVORN module is attached to this machine";
    RecordingFrontend frontend;
    QObject window;
    DeviceLink link(bus, &window, [](const HidReport &, int) {});
    Session session(frontend, [&](const HidReport &report) { link.write(report); });
    EXPECT_FALSE(StartConversation(link, session, kReadStart));
    EXPECT_EQ(frontend.errors, QStringList{"Cannot find TALVORN"});
}
