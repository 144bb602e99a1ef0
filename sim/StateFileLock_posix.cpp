#include "sim/StateFileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvorn {
namespace {

class DescriptorHold final : public ModuleLock::Hold {
  public:
    explicit DescriptorHold(int fd) : fd_(fd) {}
    ~DescriptorHold() override { ::close(fd_); } // closing drops the lock

  private:
    int fd_;
};

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

StateFileLockAttempt LockStateFile(const QString &fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    // A save replaces the file (a new inode) while its lock stays on the old one: a lock
    // taken on a file that is no longer at the path is let go and taken again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Never blocks on a FIFO; only locked, never read through.
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0)
            return {nullptr, false, systemReason(errno)};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return {nullptr, true, {}};
            return {nullptr, false, systemReason(error)};
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino)
            return {std::make_unique<DescriptorHold>(fd), false, {}};
        ::close(fd);
    }
    return {nullptr, false, QStringLiteral("the file keeps being replaced")};
}

} // namespace talvorn
