// The Windows side of the plain-file rule. Names that Windows turns into devices (CON,
// NUL, COM1, LPT1 ..., with any extension and in any folder) and paths in the device
// namespace (\\.\, \\?\GLOBALROOT) are refused before anything is opened: reading CON
// would wait for the console. What is opened is then checked on the handle: a disk file,
// not a folder, not a pipe or a character device. A symbolic link to a plain file counts
// as the file, as on other systems.
#include "base/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace talvorn {
namespace {

bool isDeviceName(QString name) {
    // "CON.txt", "nul .dat" and "COM1." all name the device.
    name = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed = {
        QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
        QStringLiteral("CLOCK$")};
    if (fixed.contains(name))
        return true;
    if (name.size() != 4 || !(name.startsWith(QLatin1String("COM")) ||
                              name.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar digit = name.at(3);
    // Windows counts the superscript digits ¹ ² ³ as port numbers too.
    return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) ||
           digit == QChar(0x00B9) || digit == QChar(0x00B2) || digit == QChar(0x00B3);
}

// Device-namespace paths: \\.\X and \\?\ paths other than a drive or a network share.
bool isDeviceNamespace(const QString &nativePath) {
    if (nativePath.startsWith(QLatin1String("\\\\.\\")))
        return true;
    if (!nativePath.startsWith(QLatin1String("\\\\?\\")))
        return false;
    const QString rest = nativePath.mid(4);
    const bool drive = rest.size() >= 3 && rest.at(1) == QLatin1Char(':') &&
                       rest.at(2) == QLatin1Char('\\');
    return !drive && !rest.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive);
}

bool mayNamePlainFile(const QString &path) {
    if (path.isEmpty())
        return false;
    const QString native = QDir::toNativeSeparators(path);
    if (isDeviceNamespace(native))
        return false;
    return !isDeviceName(native.section(QLatin1Char('\\'), -1));
}

} // namespace

bool OpenRegularFileForReading(QFile &file) {
    const QString path = file.fileName();
    if (!mayNamePlainFile(path))
        return false;
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    // Shared for writing and deleting too: a file another program has open is still read.
    HANDLE handle = CreateFileW(native.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd); // closes the handle too
        return false;
    }
    return true;
}

bool MayReplaceWithRegularFile(const QString &path) {
    if (!mayNamePlainFile(path))
        return false;
    // QFileInfo follows symbolic links: a link to a plain file is the file, a dangling
    // link is nothing yet; a junction or mount point is a folder.
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

} // namespace talvorn
