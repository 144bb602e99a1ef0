// The window's conversations through HidapiBus and the kernel's HID drivers, against
// talvorn-module on a USB gadget. Run by the guest that scripts/usb-test boots; the guest
// starts a fresh module for each test and says how through the environment.

#include "UsbWindow.h"
#include "UsbEnvironment.h"
#include "clock/ModuleTime.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvorn;
using namespace talvorn::test;

namespace {

const char *const kConfigEdits[] = {
    "IPAddr1Edit",      "IPAddr2Edit",      "IPAddr3Edit",      "IPAddr4Edit",
    "GateWayAddr1Edit", "GateWayAddr2Edit", "GateWayAddr3Edit", "GateWayAddr4Edit",
    "SubMaskAddr1Edit", "SubMaskAddr2Edit", "SubMaskAddr3Edit", "SubMaskAddr4Edit",
    "DeviceNameEdit",   "HTTPPasswordEdit", "HTTPUserNameEdit", "EthernetNameEdit"};

// Every configuration control, one "name=value" each.
QStringList shown(const WindowFixture &f) {
    QStringList values;
    for (const char *name : kConfigEdits)
        values << QStringLiteral("%1=%2").arg(name, f.find<QLineEdit>(name)->text());
    for (const char *name : {"DHCPEnableJvCheckBox", "ProtectedServerPasswordJvCheckBox",
                             "AllServerPasswordJvCheckBox"})
        values << QStringLiteral("%1=%2").arg(name).arg(f.find<QCheckBox>(name)->isChecked());
    values << QStringLiteral("HTTPPortCSpinEdit=%1")
                  .arg(f.find<QSpinBox>("HTTPPortCSpinEdit")->value());
    return values;
}

QByteArray readAll(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The module as it leaves the factory (192.168.1.50, port 80, "TALVORN-SIM"), its MAC
// address, appware version and serial number, all through the real device.
TEST(UsbWindow, ReadShowsTheModulesConfiguration) {
    UsbWindow w;
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitForBox());
    EXPECT_EQ(w.f.dialogs.shown, QStringList{"info:Read Complete"}) << w.log().toStdString();
    const QStringList values = shown(w.f);
    for (const char *expected :
         {"IPAddr1Edit=192", "IPAddr2Edit=168", "IPAddr3Edit=1", "IPAddr4Edit=50",
          "GateWayAddr4Edit=1", "SubMaskAddr3Edit=255", "SubMaskAddr4Edit=0",
          "DeviceNameEdit=TALVORN-SIM", "HTTPUserNameEdit=admin", "HTTPPortCSpinEdit=80"})
        EXPECT_TRUE(values.contains(QString::fromLatin1(expected))) << expected;
    EXPECT_EQ(w.f.find<QLineEdit>("MACAddressEdit")->text(), "02.00.00.12.34.56");
    EXPECT_TRUE(w.log().contains("Appware Version:Web Server 1.0 (simulated)"));
    EXPECT_TRUE(w.log().contains("Serial Number: 74565"));
}

TEST(UsbWindow, WriteThenReadGivesBackTheWindowsValues) {
    UsbWindow w;
    const char *const values[][2] = {
        {"IPAddr1Edit", "10"},
        {"IPAddr2Edit", "1"},
        {"IPAddr3Edit", "2"},
        {"IPAddr4Edit", "3"},
        {"GateWayAddr4Edit", "254"},
        {"SubMaskAddr3Edit", "128"},
        {"DeviceNameEdit", "Lab Module 7"},
        {"HTTPPasswordEdit", "Password123"},
        {"HTTPUserNameEdit", "Veridozov"},
        {"EthernetNameEdit", "EthernetName012"},
    };
    for (const auto &value : values)
        w.f.find<QLineEdit>(value[0])->setText(QString::fromLatin1(value[1]));
    w.f.find<QSpinBox>("HTTPPortCSpinEdit")->setValue(8080);
    w.f.click("WriteButton");
    ASSERT_TRUE(w.waitForBox());
    ASSERT_EQ(w.f.dialogs.shown, QStringList{"info:Download Complete"}) << w.log().toStdString();
    w.f.form->ConfigToForm();
    const QStringList written = shown(w.f);

    // Something else in the window, so the read has to bring every value back.
    w.f.form->SetConfigDefaults();
    w.f.form->ConfigToForm();
    ASSERT_NE(shown(w.f), written);
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitFor([&] { return w.f.dialogs.shown.size() == 2; }));
    EXPECT_EQ(w.f.dialogs.shown.last(), "info:Read Complete");
    EXPECT_EQ(shown(w.f), written);
}

// The fixture's PC clock is 10:20:30 on 5 June 2012; the module's clock runs on from it.
TEST(UsbWindow, SetTimeThenReadTimeShowTheModulesClock) {
    UsbWindow w;
    const ModuleTime set{QDate(2012, 6, 5), QTime(10, 20, 30)};
    w.f.click("SetTimeButton");
    ASSERT_TRUE(w.waitForBox());
    w.f.click("ReadTimeButton");
    ASSERT_TRUE(w.waitFor([&] { return w.f.dialogs.shown.size() == 2; }));
    ASSERT_TRUE(w.f.dialogs.errors.isEmpty()) << w.f.dialogs.errors.join('|').toStdString();
    const auto shownAfter = [&](int seconds) {
        return QStringLiteral("info:") + ModuleTimeText({set.date, set.time.addSecs(seconds)});
    };
    EXPECT_EQ(w.f.dialogs.shown.first(), shownAfter(0));
    bool readBack = false;
    for (int seconds = 0; seconds <= 30 && !readBack; ++seconds)
        readBack = w.f.dialogs.shown.last() == shownAfter(seconds);
    EXPECT_TRUE(readBack) << w.f.dialogs.shown.last().toStdString();
}

// The largest image, compared byte for byte with what the module received. With
// TALVORN_USB_TIMING_FILE set it also notes how long the download took.
TEST(UsbWindow, DownloadsTheLargestImageByteForByte) {
    ASSERT_FALSE(UsbEnvironment::imageOut().isEmpty()) << "TALVORN_USB_IMAGE_OUT not set";
    UsbWindow w;
    w.starter.image = usbTestImage();
    QElapsedTimer timer;
    qint64 completedMs = -1;
    w.f.dialogs.onBox = [&](const QString &) {
        if (completedMs < 0)
            completedMs = timer.elapsed();
    };
    // The bar as the user sees it: each value it takes while shown.
    auto *bar = w.f.find<QProgressBar>("WebPageAdvSmoothProgressBar");
    QList<int> progress;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
        if (!bar->isHidden() && completedMs < 0)
            progress << value;
    });
    timer.start();
    w.f.click("DownloadWebPagesButton");
    ASSERT_TRUE(w.waitForBox(kDownloadMs));
    EXPECT_EQ(w.f.dialogs.shown, QStringList{"info:Download complete\rFile size: 131000 bytes"});
    EXPECT_GE(progress.size(), 5) << "the bar hardly moved";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "the bar went back";
    EXPECT_GE(progress.isEmpty() ? 0 : progress.last(), 90);
    EXPECT_TRUE(bar->isHidden()) << "the bar stays after the download";

    // Whole chunks of 32 travel; the last one carries 8 bytes of the image.
    const QByteArray received = readAll(UsbEnvironment::imageOut());
    ASSERT_EQ(received.size(), (kLargestImageSize + 31) / 32 * 32);
    const QByteArray sent(reinterpret_cast<const char *>(w.starter.image.data()),
                          qsizetype(w.starter.image.size()));
    EXPECT_TRUE(received.left(kLargestImageSize) == sent) << "the image arrived changed";

    if (!UsbEnvironment::timingFile().isEmpty()) {
        QFile timing(UsbEnvironment::timingFile());
        ASSERT_TRUE(timing.open(QIODevice::Append));
        timing.write(QByteArray("window ") + QByteArray::number(completedMs) + '\n');
    }
}

// Another program holds the module (the guest runs a talvorn-cli download meanwhile):
// Read is refused with the box and a log line naming the node, and sends nothing.
TEST(UsbWindow, AModuleInUseByAnotherProgramIsRefused) {
    UsbWindow w;
    w.f.click("ReadButton");
    ASSERT_TRUE(w.waitForBox());
    EXPECT_EQ(w.f.dialogs.shown, QStringList{"error:TALVORN is in use by another program"})
        << w.log().toStdString();
    EXPECT_TRUE(w.log().contains("Another program is talking to the module at /dev/hidraw"))
        << w.log().toStdString();
}
