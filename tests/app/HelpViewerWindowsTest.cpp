// Windows: help through the system's HTML Help control, loaded at run time. Wine has the
// control (hhctrl.ocx) registered as Windows does, so the button shows where the help
// file is, and stays hidden where it is not, without the control being loaded.
#ifdef _WIN32
#include "app/HelpViewer.h"
#include "support/WindowFixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <windows.h>

namespace talvorn::test {

TEST(HelpViewerWindows, TheSystemControlIsLoadedOnlyWhenTheHelpFileIsThere) {
    const bool loadedBefore = GetModuleHandleW(L"hhctrl.ocx") != nullptr;
    {
        const std::unique_ptr<HelpViewer> viewer = systemHelpViewer();
        WindowFixture window;
        window.platform.helpViewer = viewer.get();
        window.create();
        EXPECT_TRUE(window.find<QPushButton>("HelpButton")->isHidden());
        EXPECT_EQ(GetModuleHandleW(L"hhctrl.ocx") != nullptr, loadedBefore);
    }
    const std::unique_ptr<HelpViewer> viewer = systemHelpViewer();
    WindowFixture window;
    QFile help(window.programDir.path() + QStringLiteral("/quorvex.chm"));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("ITSF");
    help.close();
    window.platform.helpViewer = viewer.get();
    window.create();
    EXPECT_FALSE(window.find<QPushButton>("HelpButton")->isHidden());
    EXPECT_NE(GetModuleHandleW(L"hhctrl.ocx"), nullptr);
    // Closing ends the help windows and unloads nothing early: no crash, no hang.
    window.form->close();
}

} // namespace talvorn::test

#endif // _WIN32
