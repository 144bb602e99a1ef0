#include "app/DesktopIntegration.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <cstdio>
#include <windows.h>

namespace talvorn {
namespace {

// A handle the program was given (a redirection by the starter): its own output, kept.
bool hasOwnHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

} // namespace

bool ConnectToStartingConsole() {
    const bool ownOut = hasOwnHandle(STD_OUTPUT_HANDLE);
    const bool ownErr = hasOwnHandle(STD_ERROR_HANDLE);
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return ownOut;
    if (!ownOut)
        std::freopen("CONOUT$", "w", stdout);
    if (!ownErr)
        std::freopen("CONOUT$", "w", stderr);
    return true;
}

void ChooseWindowFont() {
    // The face the system names for dialogs ("MS Shell Dlg") may be missing under Wine, and
    // Qt then falls back to the first family it has, often a serif one.
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    const QString face = WindowFontFace(QFontDatabase::families(), [](const QString &family) {
        return QFontDatabase::isFixedPitch(family);
    });
    if (!face.isEmpty())
        font.setFamilies({face});
    if (font.pointSizeF() <= 0)
        font.setPointSize(9);
    QApplication::setFont(font);
}

} // namespace talvorn
