#include "tools/module/GadgetModule.h"

#include "base/AtomicFileWrite.h"
#include "webimage/DownloadStates.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QString>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace talvorn {
namespace {

constexpr int kDeviceAppearMs = 5000;

void warn(const std::string &text) {
    std::fprintf(stderr, "talvorn-module: %s\n", text.c_str());
}

} // namespace

GadgetModule::GadgetModule(SimulatedModule &module, UsbGadget &gadget, Options options)
    : module_(module), gadget_(gadget), options_(std::move(options)) {
    // The transcript goes to the file as it happens; the module's own copy would only grow.
    module_.setRecordTranscript(false);
    if (!options_.transcript.empty()) {
        transcript_ = std::fopen(options_.transcript.c_str(), "we");
        if (!transcript_)
            throw std::runtime_error("cannot write " + options_.transcript + ": " +
                                     std::strerror(errno));
    }
}

GadgetModule::~GadgetModule() {
    closeDevice();
    if (transcript_)
        std::fclose(transcript_);
}

void GadgetModule::run(Requests &requests) {
    plugIn();
    while (!requests.stop.load()) {
        if (requests.unplug.exchange(false) && module_.pluggedIn())
            module_.unplug();
        if (requests.plugIn.exchange(false) && !module_.pluggedIn())
            module_.plugIn();

        // The module decides whether it is plugged in (a fault switch may pull it out); the
        // gadget follows it.
        if (!module_.pluggedIn()) {
            if (!pulledOut_)
                pullOut();
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleWakeMs));
            continue;
        }
        if (fd_ < 0) {
            if (pulledOut_)
                plugIn();
            else if (gadget_.boundUdc().empty() || !openDevice())
                // Unbound from outside (a write to the UDC attribute): whoever did that
                // binds it again.
                std::this_thread::sleep_for(std::chrono::milliseconds(kIdleWakeMs));
            continue;
        }

        pollfd wait{fd_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, kIdleWakeMs);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        if (ready <= 0) {
            if (gadget_.boundUdc().empty()) {
                warn("unbound from outside; waiting to be bound again");
                closeDevice();
            }
            continue;
        }
        // Room for more than a report: what the function hands over is taken whole and
        // judged by its length.
        std::uint8_t buffer[2 * kWireReportSize];
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            warn(std::string("read failed: ") + std::strerror(errno));
            closeDevice();
            continue;
        }
        serve(buffer, static_cast<std::size_t>(count));
    }
    pullOut();
}

void GadgetModule::plugIn() {
    gadget_.bind(options_.udc);
    pulledOut_ = false;
    if (!openDevice())
        throw std::runtime_error("the HID function's device " + gadget_.devicePath() +
                                 " cannot be opened: " + std::strerror(errno));
}

void GadgetModule::pullOut() {
    pulledOut_ = true;
    closeDevice();
    try {
        gadget_.unbind();
    } catch (const std::exception &error) {
        warn(error.what());
    }
}

bool GadgetModule::openDevice() {
    // devtmpfs makes the node when the function binds; give it a moment.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeviceAppearMs);
    while (fd_ < 0) {
        const std::string path = gadget_.devicePath();
        if (!path.empty())
            fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return fd_ >= 0;
}

void GadgetModule::closeDevice() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void GadgetModule::serve(const std::uint8_t *bytes, std::size_t count) {
    record("OUT", bytes, count);
    if (count != kWireReportSize) {
        // A module reads whole reports only: anything else gets no answer.
        warn("ignored a report of " + std::to_string(count) + " bytes");
        return;
    }
    HidReport request{};
    std::memcpy(request.data() + 1, bytes, count);
    if (request[1] == kStart)
        startReportAt_ = std::chrono::steady_clock::now();
    const std::optional<HidReport> reply = module_.exchange(request);
    const bool endOfImage = request[1] == kWebImage && request[2] == kEndImage;
    if (endOfImage && !options_.imageOut.empty())
        saveImage();
    if (reply && writeReply(*reply)) {
        record("IN", reply->data() + 1, kWireReportSize);
        if (endOfImage && !options_.timingOut.empty())
            noteDownloadTime();
    }
}

// The exchanges alone, as the module sees them, whatever program sent them: its start-up
// and its search for the module are not in it.
void GadgetModule::noteDownloadTime() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - startReportAt_)
                        .count();
    std::FILE *file = std::fopen(options_.timingOut.c_str(), "ae");
    const bool written = file && std::fprintf(file, "%lld\n", static_cast<long long>(ms)) > 0;
    if (!file || std::fclose(file) != 0 || !written)
        warn("cannot write " + options_.timingOut + ": " + std::strerror(errno));
}

bool GadgetModule::writeReply(const HidReport &reply) {
    // The function holds one report in flight; the next write waits until the host has
    // collected it.
    pollfd wait{fd_, POLLOUT, 0};
    if (::poll(&wait, 1, kReplyWriteTimeoutMs) <= 0) {
        warn("the host did not collect the last reply; this one is dropped");
        return false;
    }
    const ssize_t written = ::write(fd_, reply.data() + 1, kWireReportSize);
    if (written != static_cast<ssize_t>(kWireReportSize)) {
        warn(std::string("reply not written: ") +
             (written < 0 ? std::strerror(errno) : "short write"));
        return false;
    }
    return true;
}

void GadgetModule::record(const char *direction, const std::uint8_t *bytes, std::size_t count) {
    if (!transcript_)
        return;
    std::fprintf(transcript_, "%s %s\n", direction, toHex({bytes, count}).c_str());
    std::fflush(transcript_);
}

void GadgetModule::saveImage() {
    const std::vector<std::uint8_t> image = module_.receivedImage();
    const FileWriteResult written = WriteFileAtomically(
        QString::fromStdString(options_.imageOut),
        QByteArrayView(reinterpret_cast<const char *>(image.data()), qsizetype(image.size())));
    if (!written.ok)
        warn("cannot write " + options_.imageOut + ": " + written.reason.toStdString());
}

} // namespace talvorn
