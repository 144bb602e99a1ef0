#include "app/Platform.h"

#include <QCoreApplication>
#include <QDir>

namespace talvorn {

Platform Platform::system() {
    Platform platform;
    platform.programPath = QCoreApplication::applicationFilePath();
    platform.profileFolder = QDir::homePath();
    // In the system's own form: a trailing backslash on Windows.
    platform.tempFolder = QDir::toNativeSeparators(QDir::tempPath());
    if (!platform.tempFolder.endsWith(QDir::separator()))
        platform.tempFolder += QDir::separator();
    platform.now = [] { return QDateTime::currentDateTime(); };
    return platform;
}

QString programFolderOf(const QString &programPath) {
    const QString path = QDir::fromNativeSeparators(programPath);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // The root keeps its separator ("/" or "C:/").
    if (slash == 0 || (slash == 2 && path.at(1) == QLatin1Char(':')))
        return QDir::toNativeSeparators(path.left(slash + 1));
    return QDir::toNativeSeparators(path.left(slash));
}

} // namespace talvorn
