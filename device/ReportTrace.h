#pragma once

#include "device/HidBus.h"

#include <QFile>

#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace talvorn {

// Decides which bytes of a traced report must not reach the trace file. Asked once for
// every report, in the order the reports pass on each device.
class TraceRedaction {
  public:
    using Hidden = std::bitset<kReportSize>;
    virtual ~TraceRedaction() = default;
    virtual Hidden outgoing(const std::string &path, std::span<const std::uint8_t> report) = 0;
    virtual Hidden incoming(const std::string &path, std::span<const std::uint8_t> report) = 0;
};

// Appends every report written and read to a text file: a timestamp, the direction
// ("OUT" to the module, "IN" from it), the device path and the bytes in hex. Bytes the
// redaction hides are written as "**". Each run starts with a header line beginning
// with '#' that says so.
class ReportTrace {
public:
  explicit ReportTrace(const QString &fileName,
                       std::unique_ptr<TraceRedaction> redaction = nullptr);
  bool isOpen() const { return file_.isOpen(); }
  QString errorString() const { return file_.errorString(); }
  QString fileName() const { return file_.fileName(); }
  // Called once, from the thread whose line could not be written, with the system's reason;
  // no line is written after that. The conversation goes on without its trace.
  void setFailureHandler(std::function<void(const QString &reason)> handler);
  void recordOutgoing(const std::string &path, std::span<const std::uint8_t> report);
  void recordIncoming(const std::string &path, std::span<const std::uint8_t> report);

private:
  void record(const char *direction, const std::string &path, std::span<const std::uint8_t> bytes,
              const TraceRedaction::Hidden &hidden);

  std::mutex mutex_; // writes come from the window's thread, reads from the reader
  bool writeLine(const QByteArray &line); // false when it could not; said once

  QFile file_;
  std::unique_ptr<TraceRedaction> redaction_;
  std::function<void(const QString &)> failureHandler_;
  bool failed_ = false;
  QString failure_; // a failure before a handler was set, said when one is
};

// A bus whose handles record their traffic in a ReportTrace.
class TracingBus final : public HidBus {
public:
    TracingBus(HidBus &inner, std::shared_ptr<ReportTrace> trace);
    std::vector<HidInterfaceInfo> enumerate() override;
    OpenResult open(const std::string &path, OpenMode mode) override;
    ModuleLock::Attempt lockModule(const std::string &path) override {
        return inner_.lockModule(path);
    }

private:
    HidBus &inner_;
    std::shared_ptr<ReportTrace> trace_;
};

} // namespace talvorn
