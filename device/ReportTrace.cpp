#include "device/ReportTrace.h"

#include <QDateTime>

namespace talvorn {
namespace {

class TracingHandle final : public HidHandle {
public:
    TracingHandle(std::unique_ptr<HidHandle> inner, std::shared_ptr<ReportTrace> trace,
                  std::string path)
        : inner_(std::move(inner)), trace_(std::move(trace)), path_(std::move(path)) {}

    int write(const HidReport &report) override {
        trace_->record("OUT", path_, report.data(), report.size());
        return inner_->write(report);
    }

    int read(HidReport &buffer, int timeoutMs) override {
        const int count = inner_->read(buffer, timeoutMs);
        if (count > 0)
            trace_->record("IN", path_, buffer.data(), static_cast<std::size_t>(count));
        return count;
    }

    void interruptRead() override { inner_->interruptRead(); }

private:
    std::unique_ptr<HidHandle> inner_;
    std::shared_ptr<ReportTrace> trace_;
    std::string path_;
};

} // namespace

ReportTrace::ReportTrace(const QString &fileName) : file_(fileName) {
    file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void ReportTrace::record(const char *direction, const std::string &path,
                         const std::uint8_t *bytes, std::size_t count) {
    QByteArray line = QDateTime::currentDateTime()
                          .toString(Qt::ISODateWithMs)
                          .toLatin1();
    line += ' ';
    line += direction;
    line += ' ';
    line += QByteArray::fromStdString(path);
    line += ' ';
    line += QByteArray::fromStdString(toHex({bytes, count}));
    line += '\n';
    const std::lock_guard lock(mutex_);
    if (file_.isOpen()) {
        file_.write(line);
        file_.flush();
    }
}

TracingBus::TracingBus(HidBus &inner, std::shared_ptr<ReportTrace> trace)
    : inner_(inner), trace_(std::move(trace)) {}

std::vector<HidInterfaceInfo> TracingBus::enumerate() { return inner_.enumerate(); }

OpenResult TracingBus::open(const std::string &path, OpenMode mode) {
    OpenResult result = inner_.open(path, mode);
    if (result.handle)
        result.handle = std::make_unique<TracingHandle>(std::move(result.handle), trace_, path);
    return result;
}

} // namespace talvorn
