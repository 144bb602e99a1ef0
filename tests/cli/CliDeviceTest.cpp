/*
 * Runs the command-line program through CliHarness against simulated modules on a simulated bus
 * and checks exit status, output text, elapsed time and the reports each module received. The
 * cases cover choosing among several modules by --serial or --device, the diagnosis when no module
 * is found, timeouts when a module goes silent or is unplugged, --wait, the checks on a page image
 * before download, the terminal-only progress bar, and refusal while another program holds the
 * module's lock. onlyStartReports is the shared proof that a refused command asked a module who it
 * is and sent nothing more.
 */
#include "CliTestSupport.h"
#include "device/ModuleLock.h"
#include "support/SharedTranscripts.h"

#include <QTimer>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// A second running module; its serial number is above 2^31, shown unsigned.
std::shared_ptr<SimulatedModule> addSecondModule(CliHarness &h) {
    // Added next to the harness's own module sim:talvorn-0, so every test using it sees two
    // modules attached.
    auto second = h.bus.addModule(3, "sim:talvorn-1");
    second->loadFactoryConfiguration();
    // 0x80000001 is 2147483649 unsigned; read as a signed 32-bit number the same bits are
    // -2147483647, which is why the tests look for the unsigned form and also pick by the signed
    // one.
    second->setSerialNumber(0x80000001u);
    return second;
}

// Only start reports: the module was asked who it is and nothing else.
bool onlyStartReports(const SimulatedModule &module) {
    // Byte 1 of each report is compared with 'S'; any other byte means a command went past the
    // start exchange. A module that received nothing also passes.
    for (const HidReport &report : module.reportsReceived())
        if (report[1] != 'S')
            return false;
    return true;
}

} // namespace

// With two modules and no pick, both a read and a write must stop with exit 2 and a table of the
// modules, while neither module gets more than start reports.
TEST(CliDevices, SeveralModulesAndNonePickedIsRefusedAndListed) {
    CliHarness h;
    const auto second = addSecondModule(h);
    for (const QStringList &arguments :
         {QStringList{"read"}, QStringList{"write", "--set", "ip=1.2.3.4"}}) {
        const CliResult result = h.run(arguments);
        EXPECT_EQ(result.exit, 2) << result;
        EXPECT_TRUE(result.err.contains("2 modules are attached; pick one with --device PATH or "
                                        "--serial NUMBER:"))
            << result;
        EXPECT_TRUE(result.err.contains("  sim:talvorn-0  0003  running       74565")) << result;
        EXPECT_TRUE(result.err.contains("  sim:talvorn-1  0003  running       2147483649"))
            << result;
        EXPECT_TRUE(onlyStartReports(*h.module));
        EXPECT_TRUE(onlyStartReports(*second));
    }
    const CliResult list = h.run({"list"});
    EXPECT_EQ(list.exit, 0);
    // The listing afterwards still shows the second module's serial in its unsigned form.
    EXPECT_TRUE(list.out.contains("sim:talvorn-1  0003      running       2147483649  Web Server"))
        << list;
}

TEST(CliDevices, SerialOrDevicePicksTheModule) {
    // Three picks name the same module: the unsigned serial, its signed 32-bit form and the device
    // path.
    for (const QStringList &pick : {QStringList{"--serial", "2147483649"},
                                    QStringList{"--serial", "-2147483647"}, // the signed form
                                    QStringList{"--device", "sim:talvorn-1"}}) {
        // A fresh harness for each pick, so one pass's write to the module cannot satisfy the next
        // pass's read.
        CliHarness h;
        const auto second = addSecondModule(h);
        const CliResult result = h.run(pick + QStringList{"write", "--set", "device-name=Second"});
        ASSERT_EQ(result.exit, 0) << pick.join(' ').toStdString() << "\n" << result;
        EXPECT_TRUE(result.out.contains("sim:talvorn-1 (serial number 2147483649)")) << result;
        EXPECT_TRUE(onlyStartReports(*h.module)) << pick.join(' ').toStdString();
        EXPECT_FALSE(onlyStartReports(*second));
        // Reading back with the same pick shows the new name landed on the picked module.
        EXPECT_TRUE(h.run(pick + QStringList{"read"}).out.contains("device-name         Second\n"));
    }
}

TEST(CliDevices, NoModuleFoundSaysWhatToDoNext) {
    const QString attached =
        "talvorn-cli: the modules attached:\n"
        "  sim:talvorn-0  0003  running       74565       Web Server 1.0 (simulated)\n";
    struct Case {
        QStringList arguments;
        std::function<void(CliHarness &)> setUp;
        QString err;
    };
    // An err ending in a newline must be the whole of stderr; one without a trailing newline only
    // has to appear in it.
    const Case cases[] = {
        {{"--serial", "1", "read"},
         {},
         "talvorn-cli: Cannot find TALVORN with serial number 1\n" + attached},
        {{"--device", "sim:nope", "write", "--set", "ip=1.2.3.4"},
         {},
         "talvorn-cli: Cannot find TALVORN at sim:nope\n" + attached},
        {{"read"},
         [](CliHarness &h) { h.bus.clear(); },
         "talvorn-cli: Cannot find TALVORN\n"
         "talvorn-cli: check that the module is plugged in and its USB cable; --wait waits for "
         "a module to appear; --simulate tries without hardware\n"},
        {{"-q", "--wait=0.2", "read"},
         [](CliHarness &h) { h.bus.clear(); },
         "talvorn-cli: Cannot find TALVORN within 0.2 s\n"
         "talvorn-cli: check that the module is plugged in and its USB cable; --simulate tries "
         "without hardware\n"},
        // Present but not to be opened: the permission diagnosis, also when picked by serial.
        {{"--serial", "1", "read"},
         [](CliHarness &h) {
             h.bus.clear();
             // A device with no module behind it and an open error, so it is found but cannot be
             // opened.
             h.bus.addDevice(
                 {{SimulatedBus::hardwareId(3)}, "sim:locked", nullptr, "Permission denied"});
         },
         "Found the module at sim:locked but could not open it (Permission denied)."},
    };
    for (const Case &c : cases) {
        CliHarness h;
        if (c.setUp)
            c.setUp(h);
        const CliResult result = h.run(c.arguments);
        const std::string label = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.exit, 2) << label << "\n" << result;
        EXPECT_TRUE(result.err == c.err || (!c.err.endsWith('\n') && result.err.contains(c.err)))
            << label << "\n" << result;
        // After h.bus.clear() the harness's module receives nothing, which still counts as only
        // start reports.
        EXPECT_TRUE(onlyStartReports(*h.module)) << label;
    }
}

TEST(CliDevices, AModuleThatStopsAnsweringEndsWithExitFiveWithinTheTimeout) {
    struct Case {
        const char *name;
        std::function<void(SimulatedModule &)> fault;
        QStringList command; // a file argument is added below
        const char *message;
    };
    // Replies stop after report 4 or 10, so the failure is at report 5 or 11, as the messages
    // state.
    const Case cases[] = {
        {"silent mid-write",
         [](SimulatedModule &m) { m.stopReplyingAfter(4); },
         {"write"},
         "Write To TALVORN: no reply to report 5 (d) within 0.3 s"},
        {"silent mid-download",
         [](SimulatedModule &m) { m.stopReplyingAfter(10); },
         {"download", "--any-format", "--image"},
         "Download Web Pages: no reply to report 11 (w) within 0.3 s"},
        {"unplugged mid-download",
         [](SimulatedModule &m) { m.unplugAfter(10); },
         {"download", "--any-format", "--image"},
         "Download Web Pages: the module was disconnected after report"},
    };
    for (const Case &c : cases) {
        CliHarness h;
        c.fault(*h.module);
        // write takes a .dat built from the shared fields; download takes 1000 bytes of 'x', which
        // only --any-format lets load.
        const QString file = c.command.first() == QLatin1String("write")
                                 ? h.writeDat("x.dat", sharedWriteFields())
                                 : h.writeText("x.bin", QByteArray(1000, 'x'));
        const CliResult result =
            h.run(QStringList{"--timeout", "0.3"} + c.command + QStringList{file});
        EXPECT_EQ(result.exit, 5) << c.name << "\n" << result;
        EXPECT_TRUE(result.err.contains("talvorn-cli: sim:talvorn-0: " + QString(c.message)))
            << c.name << "\n"
            << result;
        // With --timeout 0.3, finishing under 2000 ms shows the command gives up near the timeout
        // rather than hanging.
        EXPECT_LT(result.elapsedMs, 2000) << c.name;
    }
}

TEST(CliDevices, WaitReturnsWhenAModuleIsPluggedIn) {
    CliHarness h;
    h.module->unplug();
    // The module returns 300 ms after the run starts; the 250 ms lower bound below leaves slack
    // under that timer.
    QTimer::singleShot(300, [&] { h.module->plugIn(); });
    const CliResult result = h.run({"--wait=10", "read"});
    EXPECT_EQ(result.exit, 0) << result;
    EXPECT_GE(result.elapsedMs, 250);
    EXPECT_TRUE(result.err.contains("talvorn-cli: waiting for a module...")) << result;
    EXPECT_TRUE(result.out.contains("serial              74565")) << result;
}

TEST(CliDevices, WaitForASerialNumberSkipsOtherModules) {
    CliHarness h;
    auto second = addSecondModule(h);
    second->unplug();
    QTimer::singleShot(200, [&] { second->plugIn(); });
    // --wait with no seconds, so only the serial's module arriving ends the wait.
    const CliResult result = h.run({"--wait", "--serial", "2147483649", "read", "--json"});
    EXPECT_EQ(result.exit, 0) << result;
    EXPECT_TRUE(result.out.contains("\"serial\": 2147483649,")) << result;
    // Asked once who it is, while the other module was being waited for.
    EXPECT_EQ(h.module->reportsReceived().size(), 1u);
}

TEST(CliDevices, WaitGivesUpAfterItsSeconds) {
    CliHarness h;
    h.bus.clear();
    const CliResult result = h.run({"-q", "--wait=0.2", "read"});
    EXPECT_EQ(result.exit, 2);
    EXPECT_TRUE(result.err.startsWith("talvorn-cli: Cannot find TALVORN within 0.2 s\n")) << result;
    // 150 ms is a slack lower bound below the 0.2 s wait.
    EXPECT_GE(result.elapsedMs, 150);
}

TEST(CliDownload, FolderIsPackedByTheBundledPacker) {
    CliHarness h;
    QTemporaryDir site;
    // A 5000-byte page in a folder, so download has to pack it before sending.
    writeBytes(site.filePath("index.htm"), std::vector<std::uint8_t>(5000, 'a'));
    const CliResult result = h.run({"download", site.path()});
    ASSERT_EQ(result.exit, 0) << result;
    EXPECT_TRUE(h.module->imageComplete());
    EXPECT_TRUE(result.out.startsWith("Downloaded ")) << result;
    // The private working folder goes with the run.
    EXPECT_TRUE(QDir(h.temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST(CliDownload, TheImageIsCheckedBeforeTheModuleIsTouched) {
    struct Case {
        QStringList arguments;
        const char *message;
    };
    CliHarness h;
    // One harness serves every case, so the check of reports after the loop covers all of them
    // together.
    const Case cases[] = {
        {{"download", h.file("missing-folder")}, "missing-folder: Source Directory does not exist"},
        {{"download", "--image", h.file("missing.bin")}, "missing.bin: Cannot open file. Error 3"},
        {{"download", "--image", h.writeText("empty.bin", {})},
         "empty.bin: The web page image is empty. Nothing to download."},
        {{"download", "--image", h.writeText("big.bin", QByteArray(131001, 'x')), "--any-format"},
         "big.bin: Image size is too large - Maximum 131000 bytes. File size is 131001 bytes"},
        // Any file of a fitting size loads; only an image of the packer's format is sent.
        {{"download", "--image", h.writeText("note.txt", "hello\n")},
         "note.txt: not a page image: image shorter than its header; nothing was sent"},
        {{"download", "--image", h.writeText("lab.dat", QByteArray(168, '\2'))},
         "lab.dat: not a page image: "},
    };
    // Each rejected input is a file error, exit 4.
    for (const Case &c : cases) {
        const CliResult result = h.run(c.arguments);
        EXPECT_EQ(result.exit, 4) << result;
        EXPECT_TRUE(result.err.contains(c.message)) << result;
    }
    // No case reached the module; after that, 131000 bytes, the limit the 131001-byte case exceeds
    // by one, downloads with exit 0.
    EXPECT_TRUE(h.module->reportsReceived().empty());
    // The largest image the module takes goes through.
    EXPECT_EQ(h.run({"-q", "download", "--image", h.writeText("max.bin", QByteArray(131000, 'x')),
                     "--any-format"})
                  .exit,
              0);
}

TEST(CliDownload, ProgressBarOnATerminalOnly) {
    // The same download is run once with stderr as a terminal and once without.
    for (const bool terminal : {true, false}) {
        CliHarness h;
        h.errIsTerminal = terminal;
        const CliResult result =
            h.run({"download", "--image", h.writeText("pages.bin", kSharedImage), "--any-format"});
        ASSERT_EQ(result.exit, 0) << result;
        if (terminal) {
            // kSharedImage is 73 bytes; the bar is 24 characters, drawn over itself with carriage
            // returns, from 0% to 100%, and ends with a newline.
            EXPECT_TRUE(result.err.startsWith("\r[------------------------]   0%  0/73 bytes"))
                << result;
            EXPECT_TRUE(result.err.contains("\r[########################] 100%  73/73 bytes"))
                << result;
            EXPECT_TRUE(result.err.endsWith("\n")) << result;
        } else {
            EXPECT_EQ(result.err, QString());
        }
    }
    // -q silences the bar even on a terminal.
    CliHarness quiet;
    quiet.errIsTerminal = true;
    EXPECT_EQ(quiet
                  .run({"-q", "download", "--image", quiet.writeText("p.bin", kSharedImage),
                        "--any-format"})
                  .err,
              QString());
}

TEST(CliDevices, AModuleInUseByAnotherProgramIsExitSixWithNothingSent) {
    CliHarness h;
    // An empty file in the harness's temp folder serves as the device node, so its path can be
    // locked.
    const QString node = h.writeText("hidraw3", {});
    h.bus.clear();
    auto module = h.bus.addModule(3, node.toStdString());
    module->loadFactoryConfiguration();
    // The lock is taken outside the CLI, as another program holding the module would.
    ModuleLock::Attempt window = ModuleLock::acquire(node.toStdString());
    ASSERT_TRUE(window.lock.held());

    const CliResult result = h.run({"write", "--set", "device-name=Lab"});
    // A held lock is exit 6, and the module receives no report at all.
    EXPECT_EQ(result.exit, 6) << result;
    EXPECT_TRUE(result.err.contains("talvorn-cli: " + node + ": TALVORN is in use by another program"))
        << result;
    EXPECT_TRUE(module->reportsReceived().empty());

    // Replacing the held lock with an empty one lets the same write through with exit 0.
    window.lock = {};
    EXPECT_EQ(h.run({"-q", "write", "--set", "device-name=Lab"}).exit, 0);
}
