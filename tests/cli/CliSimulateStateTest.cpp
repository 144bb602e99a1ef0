#include "CliTestSupport.h"
#include "support/SharedTranscripts.h"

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
