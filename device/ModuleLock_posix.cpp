#include "device/ModuleLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace talvorn {

ModuleLock::Attempt ModuleLock::acquire(const std::string &devicePath) {
    // Only a node in the file system can be locked; hidapi's paths on Linux are
    // /dev/hidrawN. Opened without blocking and never read: the lock is all it is for.
    if (devicePath.empty() || devicePath.front() != '/')
        return {};
    const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {}; // not ours to open: the link's own open reports the problem
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return {ModuleLock(), held};
    }
    return {ModuleLock(fd, devicePath), false};
}

void ModuleLock::releaseNode() {
    if (handle_ == kNone)
        return;
    // Closing the descriptor drops the lock.
    ::close(static_cast<int>(handle_));
    handle_ = kNone;
}

} // namespace talvorn
