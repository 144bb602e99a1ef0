#include "cli/StandardStreams.h"

#include <cerrno>
#include <cstring>

namespace talvorn::cli {

QString WriteBytes(std::FILE *stream, const QByteArray &bytes) {
    errno = 0;
    // A full disk or pipe may take the bytes into the stream's buffer and fail only at the
    // flush; both are looked at.
    const bool written =
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream) ==
            std::size_t(bytes.size()) &&
        std::fflush(stream) == 0;
    if (written)
        return {};
    const int error = errno ? errno : EIO;
    std::clearerr(stream);
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace talvorn::cli
