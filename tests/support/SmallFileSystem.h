// A real file system of a few pages, mounted for one test, that can be filled to the last
// byte or made read-only: the faults a save meets on a user's disk, made by the kernel and
// not by a mock. Mounting needs root (CI runs as root); elsewhere the tests skip, unless
// TALVORN_REQUIRE_MOUNT is set, as .ci/run sets it, where they fail instead.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef __linux__
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace talvorn::test {

class SmallFileSystem {
  public:
    // A tmpfs of `bytes` at a new folder; mounted() says whether it worked, why() why not.
    explicit SmallFileSystem(int bytes = 64 * 1024) {
#ifdef __linux__
        if (!folder_.isValid()) {
            why_ = "no temporary folder";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(folder_.path()).constData(), "tmpfs", 0,
                    options.constData()) != 0) {
            why_ = std::string("cannot mount a tmpfs (root is needed): ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
#else
        (void)bytes;
        why_ = "a tmpfs is mounted on Linux only";
#endif
    }
    ~SmallFileSystem() {
#ifdef __linux__
        if (mounted_)
            ::umount2(QFile::encodeName(folder_.path()).constData(), MNT_DETACH);
#endif
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    const std::string &why() const { return why_; }
    QString path() const { return folder_.path(); }
    QString filePath(const QString &name) const { return folder_.filePath(name); }

    // Writes a file of filler until the file system takes no more bytes.
    bool fill() {
#ifdef __linux__
        const int fd = ::open(QFile::encodeName(filePath("filler")).constData(),
                              O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // The last bytes of the last page.
        while (::write(fd, "f", 1) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
#else
        return false;
#endif
    }

    // The file system stays mounted but takes no more changes.
    bool makeReadOnly() {
#ifdef __linux__
        return ::mount(nullptr, QFile::encodeName(folder_.path()).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
#else
        return false;
#endif
    }

    // The names in the folder, filler aside: what a failed save must not leave behind.
    QStringList names() const {
        QStringList entries = QDir(path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                     QDir::Hidden | QDir::System);
        entries.removeAll(QStringLiteral("filler"));
        return entries;
    }

  private:
    QTemporaryDir folder_;
    bool mounted_ = false;
    std::string why_;
};

// The faults a save meets on a real disk, each with the system's words for it.
struct FileSystemFault {
    const char *name;
    bool (*make)(SmallFileSystem &);
    const char *reason;
};

inline const FileSystemFault kFileSystemFaults[] = {
    {"full", [](SmallFileSystem &fs) { return fs.fill(); }, "No space left on device"},
    {"read-only", [](SmallFileSystem &fs) { return fs.makeReadOnly(); }, "Read-only file system"},
};

// Whether a test that cannot mount must fail rather than skip: on Linux, where CI asks.
inline bool MountIsRequired() {
#ifdef __linux__
    return qEnvironmentVariableIsSet("TALVORN_REQUIRE_MOUNT");
#else
    return false;
#endif
}

// Skips the test when no file system could be mounted here, or fails it where CI needs it.
#define TALVORN_NEEDS_MOUNT(fileSystem)                                                        \
    do {                                                                                       \
        if (!(fileSystem).mounted()) {                                                         \
            if (::talvorn::test::MountIsRequired())                                            \
                FAIL() << (fileSystem).why();                                                  \
            GTEST_SKIP() << (fileSystem).why();                                                \
        }                                                                                      \
    } while (false)

} // namespace talvorn::test
