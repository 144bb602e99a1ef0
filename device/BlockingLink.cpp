/*
 * Opens the first module that matches a text and keeps its writer and reader handles. write and
 * read pass straight through to those handles; while nothing is open, write does nothing and read
 * returns -1.
 */
#include "device/BlockingLink.h"

namespace talvorn {

void BlockingLink::ConnectDevice(std::string_view matchText) {
    // Old handles and the old failure go first, so a failed connect leaves no handles and only the
    // new failure.
    shutdown();
    lastOpenFailure_ = {};
    OpenedModule module = OpenFirstMatching(bus_, matchText);
    if (!module.opened()) {
        lastOpenFailure_ = module.failure;
        return;
    }
    path_ = module.path;
    writer_ = std::move(module.writer);
    reader_ = std::move(module.reader);
}

void BlockingLink::shutdown() {
    reader_.reset();
    writer_.reset();
}

void BlockingLink::interruptRead() {
    if (reader_)
        reader_->interruptRead();
}

void BlockingLink::write(const HidReport &report) {
    if (writer_)
        writer_->write(report);
}

int BlockingLink::read(HidReport &buffer, int timeoutMs) {
    if (!reader_)
        return -1;
    return reader_->read(buffer, timeoutMs);
}

} // namespace talvorn
