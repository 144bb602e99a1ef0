/*
 * Fills the window from the shared write fields and clicks Write, then has a fake packer supply
 * the shared image and clicks Download. Each time, the reports the simulated module received must
 * match the shared tables byte for byte, compared as hex text.
 */
#include "config/ConfigTestSupport.h"
#include "support/PageFolder.h"
#include "support/SharedTranscripts.h"
#include "support/WindowFixture.h"
#include "webimage/WebImageTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

// The window's side of the tables the command line is checked against too.

TEST(SharedTranscriptWindow, WriteSendsTheSharedReports) {
    WindowFixture f;
    f.create();
    const ConfigFields fields = sharedWriteFields();
    // Rows are IP address, gateway and subnet mask, in the same order as texts below, so the row
    // and column index pick both a field's widget and its octet.
    const char *const octets[3][4] = {
        {"IPAddr1Edit", "IPAddr2Edit", "IPAddr3Edit", "IPAddr4Edit"},
        {"GateWayAddr1Edit", "GateWayAddr2Edit", "GateWayAddr3Edit", "GateWayAddr4Edit"},
        {"SubMaskAddr1Edit", "SubMaskAddr2Edit", "SubMaskAddr3Edit", "SubMaskAddr4Edit"}};
    const std::array<QString, 4> *texts[3] = {&fields.ipAddr, &fields.gateWayAddr,
                                              &fields.subMaskAddr};
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 4; ++i)
            f.find<QLineEdit>(octets[row][i])->setText((*texts[row])[std::size_t(i)]);
    f.find<QLineEdit>("DeviceNameEdit")->setText(fields.deviceName);
    f.find<QLineEdit>("EthernetNameEdit")->setText(fields.ethernetName);
    f.find<QLineEdit>("HTTPUserNameEdit")->setText(fields.httpUserName);
    f.find<QLineEdit>("HTTPPasswordEdit")->setText(fields.httpPassword);
    f.find<QCheckBox>("DHCPEnableJvCheckBox")->setChecked(fields.dhcpEnable);
    f.find<QCheckBox>("ProtectedServerPasswordJvCheckBox")
        ->setChecked(fields.protectedServerPassword);
    f.find<QCheckBox>("AllServerPasswordJvCheckBox")->setChecked(fields.allServerPassword);
    f.find<QSpinBox>("HTTPPortCSpinEdit")->setValue(fields.httpPort);

    f.click("WriteButton");
    // The checks run only once the window is idle, so the dialogs and the received reports are
    // those of the finished write.
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.informations, QStringList{"Download Complete"});
    EXPECT_EQ(hexOf(f.module->reportsReceived()), hexOfTables(kSharedWriteReports));
}

TEST(SharedTranscriptWindow, DownloadSendsTheSharedReports) {
    WindowFixture f;
    PageFolder source;
    QTemporaryDir work;
    const QString image = work.path() + QStringLiteral("/image.bin");
    writeBytes(image, std::vector<std::uint8_t>(kSharedImage.begin(), kSharedImage.end()));
    // The fake packer placed in the program folder copies the prepared image as its output, so the
    // download sends the shared image's bytes.
    writeFakePacker(f.programDir.path(), copyingPackerBody(image));
    CountingStarter starter;
    // Set before create so the window is built with this starter.
    f.platform.processStarter = &starter;
    f.create();
    f.find<QLineEdit>("SourceDirectoryEdit")->setText(source.path());

    f.click("DownloadWebPagesButton");
    ASSERT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.informations, QStringList{"Download complete\rFile size: 73 bytes"});
    EXPECT_EQ(hexOf(f.module->reportsReceived()), hexOfTables(kSharedDownloadReports));
}
