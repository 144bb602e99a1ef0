#include "device/DeviceLink.h"

#include <algorithm>
#include <cctype>

namespace talvorn {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

bool hardwareIdMatches(std::string_view hardwareId, std::string_view matchText) {
    return lowered(hardwareId).find(lowered(matchText)) != std::string::npos;
}

DeviceLink::DeviceLink(HidBus &bus, QObject *windowContext, Port1Comms::Delivery deliver,
                       Port1Comms::LinkLost lost)
    : bus_(bus), windowContext_(windowContext), deliver_(std::move(deliver)),
      lost_(std::move(lost)) {}

DeviceLink::~DeviceLink() { shutdown(); }

void DeviceLink::ConnectDevice(std::string_view matchText) {
    lastOpenFailure_ = {};
    for (const HidInterfaceInfo &info : bus_.enumerate()) {
        if (info.hardwareIds.empty() || !hardwareIdMatches(info.hardwareIds.front(), matchText))
            continue;

        // A thread that cleared the flag has ended or is about to: join it before its
        // handles go.
        shutdown();
        OpenResult writer = bus_.open(info.path, OpenMode::Write);
        OpenResult reader = bus_.open(info.path, OpenMode::Read);
        if (!reader.handle || !writer.handle) {
            lastOpenFailure_ = {info.path, reader.handle ? writer.error : reader.error};
            return;
        }
        writeHandle_ = std::move(writer.handle);
        readHandle_ = std::move(reader.handle);
        connected_.store(true);
        reader_ = std::make_unique<Port1Comms>(*readHandle_, connected_, windowContext_, deliver_,
                                           lost_);
        // The lowest priority of the normal class: the reader spends its life blocked in
        // reads. Linux's idle class (SCHED_IDLE) would stall every reply for as long as
        // any other process keeps the processors busy.
        reader_->start(QThread::LowestPriority);
        return;
    }
}

void DeviceLink::write(const HidReport &report) {
    if (writeHandle_)
        writeHandle_->write(report);
}

void DeviceLink::shutdown() {
    if (reader_) {
        reader_->stop();
        reader_.reset();
    }
    connected_.store(false);
    readHandle_.reset();
    writeHandle_.reset();
}

} // namespace talvorn
