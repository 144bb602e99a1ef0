// A module pulled out in the middle of a conversation, a module in program mode and a
// device node the user may not open, through the real kernel device.

#include "UsbEnvironment.h"
#include "UsbWindow.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// When the module goes away mid-conversation, the window must stay responsive, must not
// report success and must notice the lost device. A reply time-out may also say so in an
// error box; once every conversation has one, require the box here.
constexpr bool kLostModuleShowsABox = false;
const QString kStoppedAnswering = QStringLiteral("TALVORN stopped answering");

// Starts a conversation that talvorn-module cuts off (--unplug-after), checks how the
// window takes it, plugs the module in again and checks that the next command works.
void unplugDuring(const char *button, const QString &success) {
    const pid_t module = UsbEnvironment::modulePid();
    ASSERT_GT(module, 0) << "TALVORN_USB_MODULE_PID not set";
    UsbWindow w;
    w.starter.image = usbTestImage();
    w.f.click(button);
    ASSERT_TRUE(w.waitFor([&] { return !w.f.form->link().connected(); }))
        << "the window did not notice that the module was unplugged";
    if (kLostModuleShowsABox)
        EXPECT_TRUE(w.waitFor([&] { return !w.f.dialogs.errors.isEmpty(); }, 15000));
    else
        w.waitFor([] { return false; }, 1000); // a late box would still show here
    EXPECT_FALSE(w.f.dialogs.informations.contains(success)) << "a lost module looked like success";
    for (const QString &error : w.f.dialogs.errors)
        EXPECT_EQ(error, kStoppedAnswering);

    w.f.dialogs.shown.clear();
    w.f.dialogs.errors.clear();
    ASSERT_EQ(::kill(module, SIGUSR2), 0);
    ASSERT_TRUE(w.waitFor([&] { return w.moduleListed(); })) << "the module did not come back";
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitFor([&] { return w.f.dialogs.informations.contains("Read Complete"); }))
        << w.f.dialogs.shown.join('|').toStdString();
    EXPECT_TRUE(w.f.dialogs.errors.isEmpty()) << w.f.dialogs.errors.join('|').toStdString();
}

} // namespace

TEST(UsbUnplug, DuringADownloadThenTheNextCommandWorks) {
    unplugDuring("DownloadWebPagesButton",
                 QStringLiteral("Download complete\rFile size: 131000 bytes"));
}

TEST(UsbUnplug, DuringAWriteThenTheNextCommandWorks) {
    unplugDuring("WriteButton", QStringLiteral("Download Complete"));
}

// Revision 0001: the window refuses the module and the module receives nothing.
TEST(UsbProgramMode, RefusesTheModuleAndSendsItNothing) {
    ASSERT_FALSE(UsbEnvironment::transcript().isEmpty()) << "TALVORN_USB_TRANSCRIPT not set";
    UsbWindow w;
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitForBox());
    EXPECT_EQ(w.f.dialogs.shown, QStringList{"error:TALVORN is in Program Mode"});
    w.waitFor([] { return false; }, 1000); // a report on its way would reach the module meanwhile
    EXPECT_EQ(UsbEnvironment::transcriptLines(), QStringList());
}

// Run by a user who may not open the device node.
TEST(UsbPermissions, WithoutAccessTheLogNamesTheDeviceAndTheRule) {
    UsbWindow w;
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitForBox());
    EXPECT_EQ(w.f.dialogs.shown, QStringList{"error:Cannot find TALVORN"});
    const QRegularExpression diagnosis(
        R"(Found the module at /dev/hidraw\d+ but could not open it \(Permission denied\)\. )"
        R"(Check the device permissions \(udev rule 70-talvorn\.rules\)\.)");
    EXPECT_TRUE(diagnosis.match(w.log()).hasMatch()) << w.log().toStdString();
}
