/*
 * Tests of the main window built through WindowFixture, and of the free functions programFolderOf
 * and PlaceWindow. Each window test calls create() to build a TMainForm, drives it through
 * controls found by object name, and checks the sequencer, the simulated module's transcript and
 * the dialogs the fixture records instead of showing. Commands run on a reader thread, so tests
 * wait with waitUntil, waitForState or waitForIdle before checking. Tests that close
 * mid-conversation reset the form last, so its destruction must finish too.
 */
#include "app/ApplicationIdentity.h"
#include "app/WindowPlacement.h"
#include "clock/ClockConversation.h"
#include "support/WindowFixture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace talvorn;
using namespace talvorn::test;

TEST(MainWindow, StartsIdleOnTheGeneralPageWithItsCaption) {
    WindowFixture f;
    TMainForm &form = f.create();
    EXPECT_EQ(form.windowTitle(), "TALVORN Web Server Interface Version 1.02");
    EXPECT_EQ(form.sequencer().commsState(), kIdle);
    EXPECT_FALSE(form.sequencer().connected());
    EXPECT_EQ(f.find<QTabWidget>("AdvPageControl1")->currentWidget()->objectName(),
              "GeneralAdvTabSheet");
    EXPECT_TRUE(f.find<QPlainTextEdit>("LogMemo")->toPlainText().isEmpty());
    EXPECT_TRUE(f.find<QProgressBar>("WebPageAdvSmoothProgressBar")->isHidden());
    // The same 853 × 599 size PlaceWindow is given below when the screen has room.
    EXPECT_EQ(form.size(), QSize(853, 599));
    EXPECT_TRUE(f.module->transcript().empty()) << "the module is not touched at start-up";
}

// Qt's platform windows append the application's display name to a title that does not
// end with it; the utility sets none, so the window system shows the caption exactly.
TEST(MainWindow, TheWindowSystemShowsTheCaptionExactly) {
    // Set before the window exists, so the title and display name the window system receives
    // already reflect it.
    SetApplicationIdentity();
    WindowFixture f;
    // Shown so that a native window exists; windowHandle() is null until then.
    f.create().show();
    ASSERT_NE(f.form->windowHandle(), nullptr);
    EXPECT_EQ(f.form->windowHandle()->title(), "TALVORN Web Server Interface Version 1.02");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName())
        << "a display name of its own would be appended to the title";
    EXPECT_EQ(QGuiApplication::desktopFileName(), "talvorn-config");
}

// The log box is painted in the button-face colour and always has its vertical scroll bar.
TEST(MainWindow, TheLogBoxHasTheButtonFaceAndAVerticalScrollBar) {
    WindowFixture f;
    f.create().show();
    auto *log = f.find<QPlainTextEdit>("LogMemo");
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(log->verticalScrollBar()->isVisible());
    // The viewport is grabbed to test the painted pixels rather than the palette alone; the log is
    // empty, so the centre pixel is background.
    const QImage shown = log->viewport()->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    const QColor buttonFace = log->palette().color(QPalette::Button);
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2).rgb(), buttonFace.rgb());
    // Without this, a button face equal to the base colour would let the pixel check pass whatever
    // was painted.
    EXPECT_NE(buttonFace.rgb(), QPalette().color(QPalette::Base).rgb())
        << "the test must tell the two colours apart";
}

TEST(MainWindow, ProgramFolderIsTheFolderPartOfTheProgramPath) {
    // The system's own form, whichever separator the path came with.
    const std::pair<QString, QString> cases[] = {
#ifdef _WIN32
        {"C:\\Program Files\\talvorn\\talvorn-config.exe", "C:\\Program Files\\talvorn"},
        {"C:/Users/jo/talvorn-config.exe", "C:\\Users\\jo"},
        {"C:\\talvorn-config.exe", "C:\\"},
        {".\\bin\\talvorn-config.exe", ".\\bin"},
        {"talvorn-config.exe", ""},
#else
        {"/usr/lib/talvorn-config/talvorn-config", "/usr/lib/talvorn-config"},
        {"/talvorn-config", "/"},
        {"./bin/talvorn-config", "./bin"},
        {"talvorn-config", ""},
#endif
        {"", ""},
    };
    // Examples: "/talvorn-config" keeps the root "/", a bare name or an empty path gives "", and
    // on Windows "C:/Users/jo/..." comes back with backslashes.
    for (const auto &[path, folder] : cases)
        EXPECT_EQ(programFolderOf(path), folder) << path.toStdString();
}

TEST(MainWindow, ClearEmptiesTheLogAndNothingElse) {
    WindowFixture f;
    f.create();
    // The held reply keeps the state and the connection fixed, so any change after Clear would
    // come from Clear itself.
    f.module->holdReplyTo(1); // the conversation waits in its first state throughout
    f.click("ReadTimeButton");
    // The conversation starts on the reader thread, so the state is waited for before the log is
    // filled.
    ASSERT_TRUE(f.waitForState(kClockReadStart));
    auto *log = f.find<QPlainTextEdit>("LogMemo");
    log->appendPlainText("one");
    log->appendPlainText("two");
    f.click("ClearButton");
    EXPECT_TRUE(log->toPlainText().isEmpty());
    EXPECT_TRUE(f.form->sequencer().connected());
    EXPECT_EQ(f.form->sequencer().commsState(), kClockReadStart);
}

TEST(MainWindow, ExitClosesTheWindowLikeTheTitleBar) {
    WindowFixture f;
    f.create().show();
    ASSERT_TRUE(f.form->isVisible());
    f.click("ExitButton");
    EXPECT_FALSE(f.form->isVisible());
}

TEST(MainWindow, EveryControlHasTheAccessibleNameAScreenReaderSpeaks) {
    WindowFixture f;
    f.create().show();
    QStringList names;
    // A std::function lets the lambda call itself; null children are skipped and the depth cap of
    // 40 ends a walk that would not otherwise stop.
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node,
                                                                 int depth) {
        if (!node || depth > 40)
            return;
        names << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(f.form.get()), 0);

    QStringList expected{"Load File", "Write To TALVORN", "Help", "Save File",
                         "Read From TALVORN", "Exit", "Clear", "Set Time", "Read Time",
                         "Browse...", "Download Web Pages", "Get Address Automatically",
                         "Disable Passwords", "Password on Protected Folder",
                         "Password on all files", "Use PC Time", "Ethernet Name", "Device Name",
                         "HTTP Port", "User Name", "Password", "MAC Address", "Source Folder",
                         "Logs", "Time", "Date", "Download Progress", "Module"};
    // Each address row is four boxes, named for example "IP Address 1" to "IP Address 4": twelve
    // names in all.
    for (const char *row : {"IP Address", "Gateway Address", "Submask"})
        for (int i = 1; i <= 4; ++i)
            expected << QStringLiteral("%1 %2").arg(QLatin1String(row)).arg(i);
    // Only presence is checked, so controls with further names do not fail the test.
    for (const QString &name : expected)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
}

TEST(MainWindow, AReportWhileIdleChangesNothing) {
    WindowFixture f;
    TMainForm &form = f.create();
    // Kept to prove the stray reply below leaves the next outgoing report as it was.
    const auto before = form.sequencer().sequencer().transmitReport();
    HidReport report;
    report.fill(0x5A);
    EXPECT_EQ(form.sequencer().sequencer().reply(report, int(report.size())),
              Sequencer::After::Idle);
    EXPECT_EQ(form.sequencer().commsState(), kIdle);
    EXPECT_EQ(form.sequencer().sequencer().transmitReport(), before);
    EXPECT_TRUE(f.dialogs.shown.isEmpty());
    EXPECT_TRUE(f.find<QPlainTextEdit>("LogMemo")->toPlainText().isEmpty());
}

TEST(MainWindow, ClosingWhileTheReaderThreadRunsDoesNotHang) {
    WindowFixture f;
    f.create().show();
    // Read From TALVORN leaves the link connected and the reader thread running when the close
    // comes.
    f.click("ReadButton");
    ASSERT_TRUE(f.form->sequencer().connected());
    f.form->close();
    f.form.reset(); // joins the reader thread
    SUCCEED();
}

TEST(MainWindow, ClosingWhileASequencerBoxIsOpenDoesNotHang) {
    WindowFixture f;
    f.create().show();
    // The module gives a wrong identity, so the sequencer raises the error box whose hand-off is
    // closed from inside.
    f.module->setWrongIdentity(true);
    bool boxShown = false;
    // The window is closed and its link shut down from inside the box, while the
    // reader thread still waits for this very hand-off to return.
    f.dialogs.onBox = [&](const QString &) {
        boxShown = true;
        f.form->close();
        f.form->shutdownLink();
    };
    f.click("ReadTimeButton");
    ASSERT_TRUE(waitUntil([&] { return boxShown; }, 5000));
    EXPECT_EQ(f.dialogs.errors, QStringList{"Application is not a TALVORN Web Server"});
    EXPECT_FALSE(f.form->sequencer().connected());
    // Destroying the form after the link was shut down from the box must also return.
    f.form.reset();
}

TEST(MainWindow, UnplugDuringAConversationEndsItWithAnErrorAndTheNextClickConnectsAgain) {
    WindowFixture f;
    f.create();
    // The module disappears after its second report, which the log line below names as report 2
    // (r).
    f.module->unplugAfter(2);
    f.click("ReadButton");
    ASSERT_TRUE(waitUntil([&] { return !f.dialogs.errors.isEmpty(); }, 2000))
        << "ended at once, not after the reply time-out";
    // Only the first line of the error is compared; the message may carry further lines.
    EXPECT_EQ(f.dialogs.errors.front().section('\n', 0, 0), "TALVORN stopped answering");
    EXPECT_EQ(f.form->sequencer().commsState(), kIdle);
    EXPECT_FALSE(f.form->sequencer().connected());
    const QStringList log = f.find<QPlainTextEdit>("LogMemo")->toPlainText().split('\n');
    EXPECT_EQ(log.back(), "Read From TALVORN: the module was disconnected after report 2 (r); "
                          "nothing on the module was changed");

    // The transcript is cleared so the checks below see only the next command's reports.
    f.module->plugIn();
    f.module->clearTranscript();
    f.click("ReadTimeButton");
    EXPECT_TRUE(f.form->sequencer().connected());
    ASSERT_FALSE(f.module->reportsReceived().empty());
    // Byte 1 holds a report's command letter; an 'S' first shows the link was opened anew.
    EXPECT_EQ(f.module->reportsReceived().front()[1], 'S');
    EXPECT_TRUE(f.waitForIdle());
    EXPECT_EQ(f.dialogs.informations.size(), 1);
}

// The window on a screen too small for it (1280 × 900 at 144 DPI is 853 × 600 device-
// independent pixels, less the task bar): as large as fits, title bar and all inside the
// work area; on a screen with room, its own size, centred.
TEST(MainWindow, PlacedWithinTheScreensWorkArea) {
    struct Case {
        const char *name;
        QRect available;
        QSize size;
    };
    // The frame adds 16 pixels of width and 39 of height, the title bar being the 31 at the top.
    const QMargins frame(8, 31, 8, 8);
    // Worked sizes: 837 + 16 = 853 and 534 + 39 = 573 fill the 144 DPI work area exactly; 784 + 16
    // = 800 and 561 + 39 = 600 fill the area beside the task bar.
    const Case cases[] = {
        {"room to spare", QRect(0, 0, 1920, 1040), QSize(853, 599)},
        {"144 DPI on 1280 × 900", QRect(0, 0, 853, 573), QSize(837, 534)},
        {"a task bar on the left", QRect(60, 0, 800, 600), QSize(784, 561)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlaceWindow(QSize(853, 599), c.available, frame);
        EXPECT_EQ(placed.size(), c.size);
        const QRect whole = placed.marginsAdded(frame);
        EXPECT_TRUE(c.available.contains(whole));
        // Up to 2 pixels off centre are allowed for the rounding of halved odd sizes.
        EXPECT_LE((whole.center() - c.available.center()).manhattanLength(), 2);
    }
}
