#pragma once

#include "device/HidBus.h"

#include <QFile>

#include <memory>
#include <mutex>

namespace talvorn {

// Appends every report written and read to a text file: a timestamp, the direction
// ("OUT" to the module, "IN" from it), the device path and the bytes in hex.
class ReportTrace {
public:
    explicit ReportTrace(const QString &fileName);
    bool isOpen() const { return file_.isOpen(); }
    QString errorString() const { return file_.errorString(); }
    void record(const char *direction, const std::string &path, const std::uint8_t *bytes,
                std::size_t count);

private:
    std::mutex mutex_; // writes come from the window's thread, reads from the reader
    QFile file_;
};

// A bus whose handles record their traffic in a ReportTrace.
class TracingBus final : public HidBus {
public:
    TracingBus(HidBus &inner, std::shared_ptr<ReportTrace> trace);
    std::vector<HidInterfaceInfo> enumerate() override;
    OpenResult open(const std::string &path, OpenMode mode) override;

private:
    HidBus &inner_;
    std::shared_ptr<ReportTrace> trace_;
};

} // namespace talvorn
