#include "app/ApplicationIdentity.h"

#include <QGuiApplication>

#ifndef TALVORN_VERSION
#define TALVORN_VERSION "unknown"
#endif

namespace talvorn {

void SetApplicationIdentity() {
    QGuiApplication::setApplicationName(QStringLiteral("talvorn-config"));
    // The release's version, as the package and talvorn-cli give it; the window's title keeps
    // the module program's own "1.02".
    QGuiApplication::setApplicationVersion(QStringLiteral(TALVORN_VERSION));
    // Desktops match the window to talvorn-config.desktop (name, icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("talvorn-config"));
}

} // namespace talvorn
