// The POSIX stages of an atomic save. Every call's result is looked at: a write into a
// full file system may only fail at the sync or even the close, and a save that skipped
// either would rename an empty or short file over the old one.
#include "base/AtomicFileWriteStages.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace talvorn::detail {
namespace {

// The name the save goes to: a link's target, so the link stays a link.
QByteArray finalName(const QString &target) {
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString resolved = info.symLinkTarget();
        if (!resolved.isEmpty())
            return QFile::encodeName(resolved);
    }
    return QFile::encodeName(target);
}

QByteArray folderOf(const QByteArray &path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Runs one stage and gives its errno value (0: it went well). A fault the tests asked for
// stands in for the call, which then does not run, as if the system had refused it.
template <class Call> int runStage(FileWriteStage stage, Call call) {
    if (const int injected = InjectedFault(stage))
        return injected;
    return call();
}

int lastError(bool callFailed) {
    return callFailed ? (errno ? errno : EIO) : 0;
}

// The new file beside the target, removed unless kept. It is removed through its folder's
// descriptor, so it goes even when the folder was moved away meanwhile.
class TemporaryFile {
  public:
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.isEmpty()) {
            if (folder_ >= 0)
                ::unlinkat(folder_, baseName(name_).constData(), 0);
            else
                ::unlink(name_.constData());
        }
        if (folder_ >= 0)
            ::close(folder_);
    }
    int create(const QByteArray &beside, mode_t mode) {
        folder_ = ::open(folderOf(beside).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name =
                beside + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_ = fd;
                name_ = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }
    int fd() const { return fd_; }
    const QByteArray &name() const { return name_; }
    // Closes the descriptor whatever the result: a close is never retried.
    bool close() {
        const int fd = std::exchange(fd_, -1);
        errno = 0;
        return ::close(fd) == 0;
    }
    void keep() { name_.clear(); }

  private:
    static QByteArray baseName(const QByteArray &path) {
        return path.mid(path.lastIndexOf('/') + 1);
    }

    int folder_ = -1;
    int fd_ = -1;
    QByteArray name_;
};

} // namespace

std::optional<StageFailure> ReplaceAtomically(const QString &target, QByteArrayView data,
                                              bool keep) {
    const QByteArray path = finalName(target);
    const auto fail = [](FileWriteStage stage, int error) {
        return std::optional<StageFailure>(StageFailure{stage, ErrnoText(error)});
    };

    struct stat existing {};
    const bool exists = ::stat(path.constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    TemporaryFile file;
    // A new file gets what the umask allows; one that replaces a file is private until it
    // has the old one's permissions.
    if (const int error = runStage(FileWriteStage::Create,
                                   [&] { return file.create(path, exists ? 0600 : 0666); }))
        return fail(FileWriteStage::Create, error);
    if (!keep)
        return std::nullopt;
    // A file system without permissions refuses this; the save is no worse for it.
    if (exists)
        (void)::fchmod(file.fd(), existing.st_mode & 07777);

    if (const int error = runStage(FileWriteStage::Write, [&] {
            for (qsizetype done = 0; done < data.size();) {
                const ssize_t written =
                    ::write(file.fd(), data.data() + done, std::size_t(data.size() - done));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    return written < 0 ? lastError(true) : ENOSPC;
                done += written;
            }
            return 0;
        }))
        return fail(FileWriteStage::Write, error);
    if (const int error =
            runStage(FileWriteStage::Sync, [&] { return lastError(::fsync(file.fd()) != 0); }))
        return fail(FileWriteStage::Sync, error);
    if (const int error = runStage(FileWriteStage::Close, [&] { return lastError(!file.close()); }))
        return fail(FileWriteStage::Close, error);
    if (const int error = runStage(FileWriteStage::Rename, [&] {
            return lastError(::rename(file.name().constData(), path.constData()) != 0);
        }))
        return fail(FileWriteStage::Rename, error);
    file.keep();

    // The rename is on the disk only once the folder is. Some file systems cannot sync a
    // folder at all; that is not a failed save.
    if (const int error = runStage(FileWriteStage::SyncFolder, [&] {
            const int folder =
                ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0)
                return lastError(true);
            int result = 0;
            if (::fsync(folder) != 0 && errno != EINVAL && errno != ENOTSUP)
                result = lastError(true);
            ::close(folder);
            return result;
        }))
        return fail(FileWriteStage::SyncFolder, error);
    return std::nullopt;
}

} // namespace talvorn::detail
