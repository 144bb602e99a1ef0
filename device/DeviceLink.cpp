#include "device/DeviceLink.h"

namespace talvorn {

DeviceLink::DeviceLink(HidBus &bus, QObject *windowContext, Port1Comms::Delivery deliver,
                       Port1Comms::LinkLost lost)
    : bus_(bus), windowContext_(windowContext), deliver_(std::move(deliver)),
      lost_(std::move(lost)) {}

DeviceLink::~DeviceLink() { shutdown(); }

void DeviceLink::ConnectDevice(std::string_view matchText) {
    lastOpenFailure_ = {};
    // A thread that cleared the flag has ended or is about to: join it before its
    // handles go. Old handles are closed before the new ones are opened.
    shutdown();
    OpenedModule module = OpenFirstMatching(bus_, matchText);
    if (!module.opened()) {
        lastOpenFailure_ = module.failure;
        return;
    }
    path_ = module.path;
    writeHandle_ = std::move(module.writer);
    readHandle_ = std::move(module.reader);
    connected_.store(true);
    reader_ =
        std::make_unique<Port1Comms>(*readHandle_, connected_, windowContext_, deliver_, lost_);
    // The lowest priority of the normal class: the reader spends its life blocked in
    // reads. Linux's idle class (SCHED_IDLE) would stall every reply for as long as
    // any other process keeps the processors busy.
    reader_->start(QThread::LowestPriority);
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
