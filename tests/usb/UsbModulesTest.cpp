// Two modules on the guest's two dummy USB controllers, each a talvorn-module with a serial
// number of its own: the window's module row against the kernel's device events.

#include "UsbEnvironment.h"
#include "UsbWindow.h"
#include "modules/DeviceEvents.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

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
    const qint64 chosenPid = qEnvironmentVariableIntValue("TALVORN_USB_CHOSEN_PID");
    const QString chosenTranscript = qEnvironmentVariable("TALVORN_USB_CHOSEN_TRANSCRIPT");
    const QString otherTranscript = qEnvironmentVariable("TALVORN_USB_OTHER_TRANSCRIPT");
    ASSERT_FALSE(serial.isEmpty());
    ASSERT_GT(chosenPid, 0);

    HidapiBus hidapi;
    WindowFixture f;
    f.platform.bus = &hidapi;
    // Which of the system's paths the row follows, and how often it spoke: the notification
    // (udev's monitor, Windows' device change) or, where none could be had, the listing once
    // a second.
    bool polling = false;
    int told = 0;
    QElapsedTimer sincePlug;
    qint64 lastToldMs = -1;
    f.platform.deviceEvents = [&] {
        std::vector<std::unique_ptr<DeviceEvents>> sources;
        sources.push_back(SystemDeviceEvents());
        polling = dynamic_cast<PollingDeviceEvents *>(sources.back().get()) != nullptr;
        QObject::connect(sources.back().get(), &DeviceEvents::changed, [&] {
            ++told;
            lastToldMs = sincePlug.isValid() ? sincePlug.elapsed() : -1;
        });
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
    const auto rowText = [combo] {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items.join(QStringLiteral(" | "));
    };
    // How the chosen module's entry changed after a plug, for a case that fails.
    QStringList history;
    const auto noteRow = [&] {
        const QString row = rowText();
        if (sincePlug.isValid() && (history.isEmpty() || !history.last().endsWith(row)))
            history << QStringLiteral("%1 ms: %2").arg(sincePlug.elapsed()).arg(row);
    };
    QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, noteRow);
    QObject::connect(combo->model(), &QAbstractItemModel::dataChanged, noteRow);
    ASSERT_TRUE(waitUntil([&] { return identified() == 2; }, kConversationMs))
        << rowText().toStdString();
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

    // Until the row shows what is asked, waiting as the application waits: idle until the
    // row changes, with no tick of the test's own, which under Wine on one emulated processor
    // takes seconds from the watch's listing.
    const auto waitForRow = [&](const std::function<bool()> &done) {
        QEventLoop loop;
        const auto look = [&] {
            if (done())
                loop.quit();
        };
        const QMetaObject::Connection inserted =
            QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, look);
        const QMetaObject::Connection changed =
            QObject::connect(combo->model(), &QAbstractItemModel::dataChanged, look);
        const QMetaObject::Connection chosen =
            QObject::connect(combo, &QComboBox::currentTextChanged, look);
        // The row may be rebuilt with its signals held back: a look now and then as well.
        QTimer now;
        QObject::connect(&now, &QTimer::timeout, look);
        now.start(50);
        QTimer::singleShot(kConversationMs, &loop, &QEventLoop::quit);
        if (!done())
            loop.exec();
        QObject::disconnect(inserted);
        QObject::disconnect(changed);
        QObject::disconnect(chosen);
        return done();
    };
    std::printf("device events: %s\n",
                polling ? "a listing once a second" : "the system's notification");
    // The module unplugged or plugged in again, and the row following it: how long the row
    // took, and when the system last told of a change.
    const auto rowFollows = [&](UsbEnvironment::Plug what, const QString &shown,
                                const char *plugged) {
        told = 0;
        lastToldMs = -1;
        history.clear();
        ASSERT_TRUE(UsbEnvironment::plug(chosenPid, what));
        sincePlug.start();
        ASSERT_TRUE(waitForRow([&] { return combo->currentText().startsWith(shown); }))
            << told << " events; the row: " << rowText().toStdString();
        const qint64 rowMs = sincePlug.elapsed();
        std::printf("%s: the row followed after %lld ms; the system told %d times, the last "
                    "after %lld ms\n",
                    plugged, static_cast<long long>(rowMs), told,
                    static_cast<long long>(lastToldMs));
        // Each step the row took: the module gone or listed, then asked who it is.
        for (const QString &step : history)
            std::printf("  %s\n", qPrintable(step));
#ifdef Q_OS_WIN
        // Under Wine on an emulated processor the notification comes, but listing the HID
        // devices and asking the new one take seconds each there (the figures above): the row
        // is held to following through the notification, not to the time.
        EXPECT_GE(lastToldMs, 0) << "the system never told of the change";
#else
        EXPECT_LE(rowMs, kNoticeMs);
#endif
    };
    rowFollows(UsbEnvironment::Plug::Out, serial + ", unplugged", "unplugged");
    rowFollows(UsbEnvironment::Plug::In, serial + ", revision", "plugged in");

    f.click("ReadTimeButton");
    ASSERT_TRUE(waitUntil([&] { return f.dialogs.shown.size() == 2; }, kConversationMs));
    EXPECT_TRUE(f.dialogs.shown.back().startsWith("info:Module Time"))
        << f.dialogs.shown.back().toStdString();
    f.form->shutdownLink();
}
