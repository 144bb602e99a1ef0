#include "device/HidapiBus.h"
#include "support/WindowFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

// What a newcomer sees with --simulate: a read right after start shows the simulated
// module's own configuration and MAC address.
TEST(SimulatedStart, ReadShowsTheFactoryConfiguration) {
    WindowFixture f;
    f.module->loadFactoryConfiguration();
    f.create();
    f.click("ReadButton");
    ASSERT_TRUE(f.waitForIdle());
    const std::pair<const char *, QString> expected[] = {
        {"IPAddr1Edit", "192"},          {"IPAddr4Edit", "50"},
        {"GateWayAddr3Edit", "1"},       {"SubMaskAddr4Edit", "0"},
        {"DeviceNameEdit", "TALVORN-SIM"}, {"HTTPUserNameEdit", "admin"},
        {"HTTPPasswordEdit", "talvorn"}, {"EthernetNameEdit", "TALVORNSIM"},
        {"MACAddressEdit", "02.00.00.12.34.56"},
    };
    for (const auto &[name, text] : expected)
        EXPECT_EQ(f.find<QLineEdit>(name)->text(), text) << name;
    EXPECT_EQ(f.find<QSpinBox>("HTTPPortCSpinEdit")->value(), 80);
    EXPECT_EQ(f.dialogs.informations, QStringList{"Read Complete"});
}

// Where the HID library cannot be initialised (Wine has no full Windows HID stack), the
// window says why once, at start-up, and the simulated module still answers.
TEST(SimulatedStart, AnUnavailableBusIsLoggedOnceAndTheSimulatedModuleStillAnswers) {
    const QString note = QStringLiteral("USB HID devices cannot be used:\nProcedure not found\n"
                                        "Only the simulated module is listed.");
    WindowFixture f;
    f.module->loadFactoryConfiguration();
    f.platform.busUnavailable = note;
    f.create();
    auto *log = f.find<QPlainTextEdit>("LogMemo");
    EXPECT_EQ(log->toPlainText(), note);
    EXPECT_EQ(log->blockCount(), 3) << "a label, the reason, what is left: a line each";
    f.click("ReadButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.informations, QStringList{"Read Complete"});
    EXPECT_EQ(log->toPlainText().count(note), 1);

    WindowFixture plain;
    plain.create();
    EXPECT_TRUE(plain.find<QPlainTextEdit>("LogMemo")->toPlainText().isEmpty());
}

// The note itself: nothing where the library works; where it does not (under Wine), the
// reason and what can still be used.
TEST(SimulatedStart, TheUnavailableNoteSaysWhyAndWhatIsLeft) {
    const HidapiBus real;
    if (real.initFailure().empty()) {
        EXPECT_EQ(real.unavailableNote(true), "");
        return;
    }
    EXPECT_EQ(real.unavailableNote(true),
              "USB HID devices cannot be used:\n" + real.initFailure() +
                  "\nOnly the simulated module is listed.");
    EXPECT_EQ(real.unavailableNote(false),
              "USB HID devices cannot be used:\n" + real.initFailure() + "\nNo module can be found.");
}
