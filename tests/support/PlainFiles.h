// Things that are not plain files, made at a path, and a watch that an action does not
// block on a pipe: what the plain-file tests of the core and of the window share.
#pragma once
#ifndef _WIN32

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace talvorn::test {

// Runs `action` on this thread. Should it still run after a short while, a writer opens
// `fifo`, which releases an open blocked on it, and the block is reported.
inline bool runsWithoutBlocking(const QString &fifo, const std::function<void()> &action) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool blocked = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (done.wait_for(lock, std::chrono::seconds(3), [&] { return finished; }))
            return;
        blocked = true;
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    action();
    {
        const std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    return !blocked;
}

inline bool makeFifo(const QString &path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// What the path names once links are followed: 'f' plain file, 'p' pipe, 'c' device,
// 'd' folder, '-' nothing.
inline char kindOf(const QString &path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return '-';
    if (S_ISREG(status.st_mode))
        return 'f';
    if (S_ISFIFO(status.st_mode))
        return 'p';
    if (S_ISCHR(status.st_mode))
        return 'c';
    return S_ISDIR(status.st_mode) ? 'd' : '?';
}

inline bool isLink(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A character device to point links at. Root makes its own node (a copy of /dev/null)
// in the test's folder, so a failing save can never touch the machine's /dev; anyone
// else links to /dev/null, which they cannot replace. Empty when neither is safe.
inline QString deviceNode(const QString &folder) {
    const QString own = folder + QStringLiteral("/null-node");
    if (::mknod(QFile::encodeName(own).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        return own;
    if (::geteuid() == 0)
        return {};
    return QStringLiteral("/dev/null");
}

// Something other than a plain file, put at `path`; false when it could not be made.
struct Stranger {
    const char *name;
    char kind; // as kindOf sees it
    std::function<bool(const QString &path, const QString &scratch)> make;
};

inline const Stranger kStrangers[] = {
    {"a pipe", 'p', [](const QString &path, const QString &) { return makeFifo(path); }},
    {"a link to a pipe", 'p',
     [](const QString &path, const QString &scratch) {
         return makeFifo(scratch + "/pipe") && QFile::link(scratch + "/pipe", path);
     }},
    {"a link to a device node", 'c',
     [](const QString &path, const QString &scratch) {
         const QString node = deviceNode(scratch);
         return !node.isEmpty() && QFile::link(node, path);
     }},
    {"a folder", 'd', [](const QString &path, const QString &) { return QDir().mkdir(path); }},
    {"a link to a folder", 'd',
     [](const QString &path, const QString &scratch) {
         return QDir().mkdir(scratch + "/folder") && QFile::link(scratch + "/folder", path);
     }},
};

} // namespace talvorn::test

#endif // _WIN32
