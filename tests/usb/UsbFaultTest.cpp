// A module pulled out in the middle of a conversation, a module in program mode and a
// device node the user may not open, through the real kernel device.

#include "UsbEnvironment.h"
#include "UsbWindow.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Starts a conversation that talvorn-module cuts off (--unplug-after), checks that the
// window says so at once and shows no success, plugs the module in again and checks that
// the next command works. `disconnected` is the log line's pattern.
void unplugDuring(const char *button, const QString &success, const QString &disconnected,
                  const QString &leaves) {
    const qint64 module = UsbEnvironment::modulePid();
    ASSERT_GT(module, 0) << "TALVORN_USB_MODULE_PID not set";
    UsbWindow w;
    w.starter.image = usbTestImage();
    // The last sign of the conversation moving on: the click, then each step of the bar.
    QElapsedTimer sinceLastStep;
    QObject::connect(w.f.find<QProgressBar>("WebPageAdvSmoothProgressBar"),
                     &QProgressBar::valueChanged, [&] { sinceLastStep.restart(); });
    sinceLastStep.start();
    w.f.click(button);
    ASSERT_TRUE(w.waitFor([&] { return !w.f.dialogs.errors.isEmpty(); }, kDownloadMs))
        << "no error box after the unplug; log: " << w.log().toStdString();
    // Well within the reply time-out: the lost device is noticed, not waited out.
    EXPECT_LT(sinceLastStep.elapsed(), 4000);
    EXPECT_FALSE(w.f.form->sequencer().connected());
    // What the module now holds, and what to do.
    EXPECT_EQ(w.f.dialogs.errors,
              QStringList{"TALVORN stopped answering\n" + leaves +
                          ".\nCheck the USB cable, then click the command again."});
    EXPECT_FALSE(w.f.dialogs.informations.contains(success)) << "a lost module looked like success";
    EXPECT_TRUE(w.log().contains(QRegularExpression(disconnected))) << w.log().toStdString();

    w.f.dialogs.shown.clear();
    w.f.dialogs.errors.clear();
    ASSERT_TRUE(UsbEnvironment::plug(module, UsbEnvironment::Plug::In));
    ASSERT_TRUE(w.waitFor([&] { return w.moduleListed(); })) << "the module did not come back";
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitFor([&] { return w.f.dialogs.informations.contains("Read Complete"); }))
        << w.f.dialogs.shown.join('|').toStdString();
    EXPECT_TRUE(w.f.dialogs.errors.isEmpty()) << w.f.dialogs.errors.join('|').toStdString();
}

} // namespace

TEST(UsbUnplug, DuringADownloadThenTheNextCommandWorks) {
    // Report 300 is the 298th data report: the module takes it and is gone. Windows may see
    // the unplug as the failed write of report 300, where Linux sees the read after it fail.
#ifdef Q_OS_WIN
    const QString report = QStringLiteral("(299|300)");
#else
    const QString report = QStringLiteral("300");
#endif
    unplugDuring(
        "DownloadWebPagesButton", QStringLiteral("Download complete\rFile size: 131000 bytes"),
        QStringLiteral("Download Web Pages: the module was disconnected after report %1 \\(w\\); "
                       "the module holds part of the new pages: download them again")
            .arg(report),
        QStringLiteral("The module holds part of the new pages: download them again"));
}

TEST(UsbUnplug, DuringAWriteThenTheNextCommandWorks) {
    unplugDuring(
        "WriteButton", QStringLiteral("Download Complete"),
        QStringLiteral("Write To TALVORN: the module was disconnected after report 4 \\(D\\); "
                       "the module may hold part of the new configuration: write it again"),
        QStringLiteral("The module may hold part of the new configuration: write it again"));
}

// Revision 0001: the window refuses the module and the module receives nothing.
TEST(UsbProgramMode, RefusesTheModuleAndSendsItNothing) {
    ASSERT_FALSE(UsbEnvironment::transcript().isEmpty()) << "TALVORN_USB_TRANSCRIPT not set";
    UsbWindow w;
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitForBox());
    EXPECT_EQ(w.f.dialogs.shown, QStringList{"error:TALVORN is in Program Mode"});
    w.waitFor([] { return false; }, 1000); // a report on its way would arrive meanwhile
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
