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
    // Windows's own dialog faces, newest first; Wine has Tahoma.
    static const char *const faces[] = {"Segoe UI", "Tahoma", "Microsoft Sans Serif",
                                        "MS Sans Serif", "Arial"};
    const QStringList installed = QFontDatabase::families();
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    for (const char *face : faces) {
        if (installed.contains(QLatin1String(face), Qt::CaseInsensitive)) {
            font.setFamilies({QLatin1String(face)});
            break;
        }
    }
    if (font.pointSizeF() <= 0)
        font.setPointSize(9);
    QApplication::setFont(font);
}

} // namespace talvorn
