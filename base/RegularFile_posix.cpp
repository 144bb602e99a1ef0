// The POSIX side of the plain-file rule: the file is opened without waiting (a pipe
// would block the open until a writer came) and checked on the open descriptor, so a
// name swapped between the check and the open is caught too.
#include "base/RegularFile.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvorn {

bool OpenRegularFileForReading(QFile &file) {
    const QByteArray path = QFile::encodeName(file.fileName());
    if (path.isEmpty())
        return false;
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    // Plain files ignore the flag, but reads should not see it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool MayReplaceWithRegularFile(const QString &path) {
    // QFileInfo follows links: a link to a plain file is the file, a dangling link is
    // nothing yet.
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

} // namespace talvorn
