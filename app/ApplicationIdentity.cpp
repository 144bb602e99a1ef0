#include "app/ApplicationIdentity.h"

#include <QGuiApplication>

namespace talvorn {

void SetApplicationIdentity() {
    QGuiApplication::setApplicationName(QStringLiteral("talvorn-config"));
    QGuiApplication::setApplicationVersion(QStringLiteral("1.02"));
    // Desktops match the window to talvorn-config.desktop (name, icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("talvorn-config"));
}

} // namespace talvorn
