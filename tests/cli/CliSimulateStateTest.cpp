#include "CliTestSupport.h"
#include "support/EventWait.h"
#include "support/SharedTranscripts.h"
#include "webimage/WebImage.h"

#include <QDir>
#include <QProcess>

using namespace talvorn;
using namespace talvorn::test;

// --simulate-state: the simulated module is the only one (no machine bus here) and keeps
// its memory in the file from one run to the next.
TEST(CliSimulateState, WhatOneRunLeavesTheNextFinds) {
    CliHarness h;
    h.env.bus = nullptr;
    const QString state = h.file("module.json");
    const QStringList sim{"--simulate-state", state};

    // No file yet: factory values.
    EXPECT_TRUE(h.run(sim + QStringList{"read"}).out.contains("device-name         TALVORN-SIM\n"));
    ASSERT_EQ(h.run(sim + QStringList{"-q", "write", "--set", "device-name=Kept"}).exit, 0);
    ASSERT_EQ(h.run(sim + QStringList{"time", "set", "--at", "2001-02-03 04:05:06"}).exit, 0);
    ASSERT_EQ(h.run(sim + QStringList{"-q", "download", "--any-format", "--image",
                                      h.writeText("pages.bin", kSharedImage)})
                  .exit,
              0);

    const CliResult read = h.run(sim + QStringList{"read"});
    EXPECT_TRUE(read.out.contains("device-name         Kept\n")) << read;
    const CliResult time = h.run(sim + QStringList{"time", "read"});
    EXPECT_TRUE(time.out.startsWith("2001-02-03 04:0")) << time;
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"image-complete\": true"));

    // --simulate alone still starts from the factory.
    EXPECT_TRUE(h.run({"--simulate", "read"}).out.contains("device-name         TALVORN-SIM\n"));
}

TEST(CliSimulateState, AStateFileThatCannotBeReadIsExitFour) {
    CliHarness h;
    h.env.bus = nullptr;
    const QString state = h.writeText("module.json", "not a state");
    const CliResult result = h.run({"--simulate-state", state, "read"});
    EXPECT_EQ(result.exit, 4) << result;
    EXPECT_TRUE(result.err.startsWith("talvorn-cli: " + state +
                                      ": cannot load the simulated module's state: "))
        << result;
    // The file is left as it was.
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "not a state");
}

namespace {

QString readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An image as pack writes it, of a little more than `size` bytes.
QString packedImage(CliHarness &h, int size) {
    const QString site = h.file("site");
    QDir().mkpath(site);
    writeBytes(site + "/big.bin", patternImage(size));
    const QString image = h.file("big-image.bin");
    const CliResult packed = h.run({"-q", "pack", site, "-o", image});
    if (packed.exit != 0)
        throw std::runtime_error("cannot pack: " + packed.err.toStdString());
    return image;
}

} // namespace

// A state written after a large image loads again: one past 64 KiB and one at the module's
// limit.
TEST(CliSimulateState, ALargeImageLeavesAStateThatLoads) {
    CliHarness h;
    h.env.bus = nullptr;
    for (const int size : {100'000, kMaxImageSize - 200}) {
        const QString image = packedImage(h, size);
        const qint64 imageSize = QFileInfo(image).size();
        ASSERT_GT(imageSize, 65536);
        ASSERT_LE(imageSize, kMaxImageSize);
        const QStringList sim{"--simulate-state", h.file(QString("big-%1.json").arg(size))};
        ASSERT_EQ(h.run(sim + QStringList{"-q", "download", "--image", image}).exit, 0);
        const CliResult read = h.run(sim + QStringList{"read"});
        EXPECT_EQ(read.exit, 0) << read;
        EXPECT_TRUE(readAll(sim.back()).contains("\"image-complete\": true"));
    }
}

// mktemp's empty file is a new module, and is one afterwards.
TEST(CliSimulateState, AnEmptyFileIsANewModule) {
    CliHarness h;
    h.env.bus = nullptr;
    const QStringList sim{"--simulate-state", h.writeText("tmp.XXXX", {})};
    EXPECT_TRUE(h.run(sim + QStringList{"read"}).out.contains("device-name         TALVORN-SIM\n"));
    ASSERT_EQ(h.run(sim + QStringList{"-q", "write", "--set", "device-name=Temp"}).exit, 0);
    EXPECT_TRUE(h.run(sim + QStringList{"read"}).out.contains("device-name         Temp\n"));
}

// A state the file cannot keep is never reported as kept: a missing folder is found before
// anything is sent, and a save that fails during the command (the folder gone) is exit 4
// with the file and the reason, and no "Set ..." line.
TEST(CliSimulateState, AStateThatCannotBeKeptIsExitFourAndNoSuccess) {
    CliHarness h;
    h.env.bus = nullptr;
    const QString missing = h.file("no/such/folder/module.json");
    const CliResult early =
        h.run({"--simulate-state", missing, "write", "--set", "device-name=Lost", "--verify"});
    EXPECT_EQ(early.exit, 4) << early;
    EXPECT_EQ(early.out, QString()) << early;
    EXPECT_TRUE(early.err.startsWith("talvorn-cli: " + missing +
                                     ": cannot save the simulated module's state: "))
        << early;
    EXPECT_FALSE(QFileInfo::exists(h.file("no")));

    const QString folder = h.file("vanishing");
    QDir().mkpath(folder);
    const QString state = folder + "/module.json";
    // The clock's time is taken once the module is locked: the folder goes then.
    h.env.now = [&] {
        QDir(folder).removeRecursively();
        return h.fixedNow;
    };
    const CliResult late = h.run({"--simulate-state", state, "time", "set"});
    EXPECT_EQ(late.exit, 4) << late;
    EXPECT_FALSE(late.out.contains("Set")) << late;
    EXPECT_TRUE(late.err.contains("talvorn-cli: " + state + ": cannot ")) << late;
    EXPECT_TRUE(late.err.contains("the simulated module's state: ")) << late;
}

// Two programs on one simulated module, as two on a real one. Another process holds the
// module in a download that goes silent (so it holds it for its whole time-out); a write
// here meanwhile is refused with exit 6, and what a write reported as written is what the
// module keeps afterwards: the download's save does not undo it.
TEST(CliSimulateState, TwoProgramsOnOneModuleLoseNoWrite) {
    CliHarness h;
    h.env.bus = nullptr;
    const QString image = packedImage(h, 20'000);
    const QStringList sim{"--simulate-state", h.file("shared.json")};
    auto write = [&](const QString &name) {
        return h.run(sim + QStringList{"-q", "write", "--set", "device-name=" + name});
    };
    ASSERT_EQ(write("Before").exit, 0);
    QString kept = "Before";

    QProcess download;
    const QString trace = h.file("download.trace");
    download.start(qEnvironmentVariable("TALVORN_TEST_PROGRAM_DIR") + "/talvorn-cli",
                   sim + QStringList{"-q", "--trace", trace, "--simulate-fault", "silent-after=50",
                                     "--timeout", "1", "download", "--image", image});
    ASSERT_TRUE(download.waitForStarted());
    // Its first report is out, so it holds the module: the trace's header line comes before
    // that, so the line after it is waited for.
    const auto reportTraced = [&] {
        QFile file(trace);
        return file.open(QIODevice::ReadOnly) && file.readAll().count('\n') >= 2;
    };
    ASSERT_TRUE(waitUntil(reportTraced, 10000));
    int refused = 0;
    for (int i = 0; download.state() != QProcess::NotRunning; ++i) {
        const QString name = QString("During-%1").arg(i);
        const CliResult result = write(name);
        ASSERT_TRUE(result.exit == 0 || result.exit == 6) << result;
        if (result.exit == 6) {
            ++refused;
            EXPECT_TRUE(result.err.contains("TALVORN is in use by another program")) << result;
        } else {
            kept = name;
        }
        download.waitForFinished(10);
    }
    EXPECT_EQ(download.exitCode(), 5) << download.readAllStandardError().toStdString();
    EXPECT_GT(refused, 0) << "the two never met";

    const CliResult read = h.run(sim + QStringList{"read"});
    ASSERT_EQ(read.exit, 0) << read;
    EXPECT_TRUE(read.out.contains("device-name         " + kept + "\n")) << read;
    // The download's own change was kept too: the part of the image it sent.
    EXPECT_TRUE(readAll(sim.back()).contains("\"image-complete\": false"));
    ASSERT_EQ(write("After").exit, 0);
}
