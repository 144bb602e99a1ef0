// Two modules on the guest's two dummy USB controllers, each a talvorn-module with a serial
// number of its own: the window's module row against the kernel's device events.

#include "UsbEnvironment.h"
#include "UsbWindow.h"
#include "modules/DeviceEvents.h"

#include <QComboBox>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// What the row may take to follow a module being plugged in or out.
constexpr int kNoticeMs = 2000;

QStringList transcriptOf(const QString &file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(UsbModules, TheWindowWritesToTheModuleChosenBySerialAndFollowsItsPlugging) {
    const QString serial = qEnvironmentVariable("TALVORN_USB_CHOSEN_SERIAL");
    const pid_t chosenPid = qEnvironmentVariableIntValue("TALVORN_USB_CHOSEN_PID");
    const QString chosenTranscript = qEnvironmentVariable("TALVORN_USB_CHOSEN_TRANSCRIPT");
    const QString otherTranscript = qEnvironmentVariable("TALVORN_USB_OTHER_TRANSCRIPT");
    ASSERT_FALSE(serial.isEmpty());
    ASSERT_GT(chosenPid, 0);

    HidapiBus hidapi;
    WindowFixture f;
    f.platform.bus = &hidapi;
    f.platform.deviceEvents = [] {
        std::vector<std::unique_ptr<DeviceEvents>> sources;
        sources.push_back(SystemDeviceEvents());
        return sources;
    };
    f.create();
    auto *combo = f.find<QComboBox>("ModuleComboBox");
    const auto identified = [combo] {
        int count = 0;
        for (int i = 0; i < combo->count(); ++i)
            count += combo->itemText(i).front().isDigit() ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return identified() == 2; }, kConversationMs));
    int chosen = -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(serial + ", revision 0003"))
            chosen = i;
    ASSERT_GE(chosen, 0);
    combo->setCurrentIndex(chosen);
    emit combo->activated(chosen);

    f.click("WriteButton");
    ASSERT_TRUE(waitUntil([&] { return !f.dialogs.shown.isEmpty(); }, kConversationMs));
    EXPECT_EQ(f.dialogs.shown, QStringList{"info:Download Complete"});
    ASSERT_TRUE(f.waitUntilSettled(kConversationMs));
    EXPECT_TRUE(transcriptOf(chosenTranscript).filter(QRegularExpression("^OUT 64 ")).size() == 2)
        << transcriptOf(chosenTranscript).join('\n').toStdString();
    for (const QString &line : transcriptOf(otherTranscript))
        EXPECT_TRUE(!line.startsWith("OUT") || line.startsWith("OUT 53 "))
            << "the other module was sent " << line.toStdString();

    QElapsedTimer noticed;
    ::kill(chosenPid, SIGUSR1);
    noticed.start();
    ASSERT_TRUE(
        waitUntil([&] { return combo->currentText() == serial + ", unplugged"; }, kConversationMs));
    std::printf("unplug noticed after %lld ms\n", static_cast<long long>(noticed.elapsed()));
    EXPECT_LE(noticed.elapsed(), kNoticeMs);

    ::kill(chosenPid, SIGUSR2);
    noticed.restart();
    ASSERT_TRUE(waitUntil([&] { return combo->currentText().startsWith(serial + ", revision"); },
                          kConversationMs));
    std::printf("plug noticed after %lld ms\n", static_cast<long long>(noticed.elapsed()));
    EXPECT_LE(noticed.elapsed(), kNoticeMs);

    f.click("ReadTimeButton");
    ASSERT_TRUE(waitUntil([&] { return f.dialogs.shown.size() == 2; }, kConversationMs));
    EXPECT_TRUE(f.dialogs.shown.back().startsWith("info:Module Time"))
        << f.dialogs.shown.back().toStdString();
    f.form->shutdownLink();
}
