#include "support/WindowFixture.h"

#include <QLineEdit>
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
