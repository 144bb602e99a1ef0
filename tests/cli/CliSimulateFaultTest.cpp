#include "CliTestSupport.h"
#include "sim/SimulatedModuleState.h"

using namespace talvorn;
using namespace talvorn::test;

namespace {

struct FaultCase {
    const char *fault; // as --simulate-fault takes it
    QStringList command;
    int exit;
    QString error; // on standard error
};

const FaultCase kFaultCases[] = {
    {"program-mode", {"read"}, 3, "talvorn-cli: sim:talvorn-0: TALVORN is in Program Mode\n"},
    {"no-clock", {"time", "read"}, 3, "This appware does not support"},
    {"silent-after=2", {"--timeout", "0.2", "read"}, 5, "no reply to report 3 (R) within 0.2 s"},
    {"keeps-different",
     {"write", "--set", "ip=10.0.0.5", "--verify"},
     3,
     "verify: ip reads back as '10.0.0.4', written '10.0.0.5'"},
    {"in-use", {"read"}, 6, "talvorn-cli: sim:talvorn-0: TALVORN is in use by another program\n"},
    // Busy whichever way it was picked: by its path, or by a serial number it could not say.
    {"in-use",
     {"--device", "sim:talvorn-0", "read"},
     6,
     "talvorn-cli: sim:talvorn-0: TALVORN is in use by another program\n"},
    {"in-use",
     {"--serial", "74565", "read"},
     6,
     "talvorn-cli: sim:talvorn-0: TALVORN is in use by another program, so it could not be "
     "asked whether it has serial number 74565\n"},
    // Cut off in the middle: what the module now holds, and what to do.
    // The write reads the module first (six reports), then writes.
    {"silent-after=8",
     {"--timeout", "0.2", "write", "--set", "ip=10.0.0.9"},
     5,
     "within 0.2 s; the module may hold part of the new configuration: write it again\n"},
    {"silent-after=1",
     {"--timeout", "0.2", "time", "set"},
     5,
     "no reply to report 2 (T) within 0.2 s; the module's clock may or may not be set: set it "
     "again\n"},
};

} // namespace

// Each failure a script must handle can be rehearsed with no hardware, by the option and by
// the state file's "faults", and gives its exit status and message.
TEST(CliSimulateFault, EachFaultGivesItsExitStatus) {
    for (const FaultCase &c : kFaultCases) {
        SCOPED_TRACE(c.fault);
        CliHarness h;
        h.env.bus = nullptr;
        const CliResult byOption =
            h.run(QStringList{"--simulate-fault", QString::fromLatin1(c.fault)} + c.command);
        EXPECT_EQ(byOption.exit, c.exit) << byOption;
        EXPECT_TRUE(byOption.err.contains(c.error)) << byOption;

        SimulatedFaults faults;
        ASSERT_EQ(ParseSimulatedFault(QString::fromLatin1(c.fault), faults), QString());
        SimulatedModule module;
        module.loadFactoryConfiguration();
        const QString state = h.file("faulty.json");
        ASSERT_EQ(SaveSimulatedModuleState(state, module, faults), QString());
        const CliResult byFile = h.run(QStringList{"--simulate-state", state} + c.command);
        EXPECT_EQ(byFile.exit, c.exit) << byFile;
        EXPECT_TRUE(byFile.err.contains(c.error)) << byFile;
        // The user's faults stay in the file whatever the module saved.
        SimulatedFaults after;
        ASSERT_EQ(LoadSimulatedModuleState(state, module, nullptr, &after), QString());
        EXPECT_EQ(after, faults);
    }
}

// Faults add up; --simulate alone has none; a word that names no fault is a usage error.
TEST(CliSimulateFault, FaultsAddUpAndBadWordsAreUsageErrors) {
    CliHarness h;
    h.env.bus = nullptr;
    const CliResult both = h.run(
        {"--simulate-fault", "no-clock", "--simulate-fault", "keeps-different", "time", "read"});
    EXPECT_EQ(both.exit, 3) << both;
    EXPECT_EQ(h.run({"--simulate", "time", "read"}).exit, 0);
    // A fault keeps no state of its own: the next run is a module fresh from the factory.
    EXPECT_EQ(h.run({"--simulate", "-q", "write", "--set", "ip=10.0.0.5", "--verify"}).exit, 0);

    for (const char *word : {"bogus", "silent-after=0", "silent-after=x", ""}) {
        const CliResult bad = h.run({"--simulate-fault", QString::fromLatin1(word), "read"});
        EXPECT_EQ(bad.exit, 1) << word << "\n" << bad;
        EXPECT_TRUE(bad.err.startsWith("talvorn-cli: --simulate-fault: ")) << bad;
    }
}
