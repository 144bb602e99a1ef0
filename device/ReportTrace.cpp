/*
 * Records every report written to or read from a module as one line of a text file, by wrapping
 * the handles a bus opens. TracingBus::open puts each opened handle inside a TracingHandle, which
 * passes outgoing reports to recordOutgoing before the write and the bytes of each successful read
 * to recordIncoming after it. Both record calls take the trace's mutex, ask the optional redaction
 * which bytes to hide, and build a line of time, direction, path and hex. The first failed write
 * stops all later lines and is said once: to the failure handler, or kept until one is set.
 */
#include "device/ReportTrace.h"

#include "base/CheckedWrite.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace talvorn {
namespace {

class TracingHandle final : public HidHandle {
public:
    TracingHandle(std::unique_ptr<HidHandle> inner, std::shared_ptr<ReportTrace> trace,
                  std::string path)
        : inner_(std::move(inner)), trace_(std::move(trace)), path_(std::move(path)) {}

    int write(const HidReport &report) override {
        // Traced before the inner write, so the line appears even when the write itself fails.
        trace_->recordOutgoing(path_, report);
        return inner_->write(report);
    }

    int read(HidReport &buffer, int timeoutMs) override {
        const int count = inner_->read(buffer, timeoutMs);
        // A zero count (time-out) or a negative one (failure) is not traced; the count is clamped
        // to the buffer's size so the span never reaches past its end.
        if (count > 0)
            trace_->recordIncoming(
                path_, std::span<const std::uint8_t>(buffer.data(),
                                                     std::min(std::size_t(count), buffer.size())));
        return count;
    }

    // Forwarded unchanged; an interruption carries no report to trace.
    void interruptRead() override { inner_->interruptRead(); }

private:
    std::unique_ptr<HidHandle> inner_;
    // Shared, so the trace stays alive as long as any traced handle does.
    std::shared_ptr<ReportTrace> trace_;
    std::string path_;
};

} // namespace

ReportTrace::ReportTrace(const QString &fileName, std::unique_ptr<TraceRedaction> redaction)
    : file_(fileName), redaction_(std::move(redaction)) {
    // A pipe or a terminal has no end to append at (seeking there fails with a warning);
    // it takes the lines as they come.
    const QFileInfo target(fileName);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
    // A path that does not exist yet, or a regular file, is appended to; anything else that exists
    // is written as it comes.
    if (!target.exists() || target.isFile())
        mode |= QIODevice::Append;
    // When the open fails no header is written and writeLine refuses every later line; isOpen()
    // and errorString() tell the caller.
    if (!file_.open(mode))
        return;
    QByteArray header = "# TALVORN report trace: time, OUT (to the module) or IN (from it), "
                        "device, the report's bytes in hex";
    if (redaction_)
        header += "; password bytes are shown as **";
    // No handler can be set yet inside the constructor, so a failing header is kept in failure_
    // until setFailureHandler.
    writeLine(header + '\n');
}

void ReportTrace::setFailureHandler(std::function<void(const QString &reason)> handler) {
    const std::lock_guard lock(mutex_);
    failureHandler_ = std::move(handler);
    // A failure kept from before is said now, under the mutex, and cleared by the exchange so it
    // is said only once.
    if (failureHandler_ && !failure_.isEmpty())
        failureHandler_(std::exchange(failure_, QString()));
}

bool ReportTrace::writeLine(const QByteArray &line) {
    // After the first failure nothing more is written, so a full disk yields one reason, not one
    // per report.
    if (!file_.isOpen() || failed_)
        return false;
    const QString reason = WriteAll(file_, line);
    if (reason.isEmpty())
        return true;
    failed_ = true;
    // Called with the mutex held when reached from record, so the handler must not call back into
    // recordOutgoing, recordIncoming or setFailureHandler.
    if (failureHandler_)
        failureHandler_(reason);
    else
        failure_ = reason;
    return false;
}

void ReportTrace::recordOutgoing(const std::string &path, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(mutex_);
    // Without a redaction the default Hidden has no bit set, so every byte is shown.
    record("OUT", path, report,
           redaction_ ? redaction_->outgoing(path, report) : TraceRedaction::Hidden{});
}

void ReportTrace::recordIncoming(const std::string &path, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(mutex_);
    record("IN", path, report,
           redaction_ ? redaction_->incoming(path, report) : TraceRedaction::Hidden{});
}

void ReportTrace::record(const char *direction, const std::string &path,
                         std::span<const std::uint8_t> bytes,
                         const TraceRedaction::Hidden &hidden) {
    // For bytes 00 53 AB with bit 2 hidden, "00 53 AB" becomes "00 53 **": pair 2 starts at 3 * 2
    // = 6.
    std::string hex = toHex(bytes);
    // Pairs are three characters apart: "00 53 ...".
    for (std::size_t i = 0; i < bytes.size() && i < hidden.size(); ++i)
        if (hidden[i])
            hex.replace(3 * i, 2, "**");
    QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toLatin1();
    line += ' ';
    line += direction;
    line += ' ';
    line += QByteArray::fromStdString(path);
    line += ' ';
    line += QByteArray::fromStdString(hex);
    line += '\n';
    writeLine(line);
}

TracingBus::TracingBus(HidBus &inner, std::shared_ptr<ReportTrace> trace)
    : inner_(inner), trace_(std::move(trace)) {}

std::vector<HidInterfaceInfo> TracingBus::enumerate() { return inner_.enumerate(); }

OpenResult TracingBus::open(const std::string &path, OpenMode mode) {
    OpenResult result = inner_.open(path, mode);
    // Only a successful open is wrapped; a failed result passes through with its message.
    if (result.handle)
        result.handle = std::make_unique<TracingHandle>(std::move(result.handle), trace_, path);
    return result;
}

} // namespace talvorn
