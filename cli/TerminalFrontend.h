#pragma once

#include "cli/ProgressBar.h"
#include "device/Frontend.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace talvorn::cli {

// The conversations' front end on a terminal. Boxes and log lines are kept for the
// command to report once the conversation is over (an error is one line on standard
// error, naming the device); with --verbose each log line is also shown as it comes.
// The download's progress goes to a ProgressBar when there is one.
class TerminalFrontend final : public Frontend {
  public:
    using Writer = std::function<void(const QString &)>;

    explicit TerminalFrontend(Writer errorStream) : err_(std::move(errorStream)) {}

    void setVerbose(bool verbose) { verbose_ = verbose; }
    void setDevice(const QString &device) { device_ = device; }
    // Progress in bytes: how far the download is, asked whenever the position changes.
    void setProgress(ProgressBar *bar, std::function<std::int64_t()> bytesSent, std::int64_t total);

    QStringList log;
    QStringList errors;
    QStringList informations;
    QString mac;
    int configShown = 0;

    void addLogLine(const QString &line) override;
    void clearLog() override {}
    void showError(const QString &text) override { errors << text; }
    void showInformation(const QString &text) override { informations << text; }
    void showConfigRecord() override { ++configShown; }
    void showMacAddress(const QString &text) override { mac = text; }
    void setProgressVisible(bool visible) override;
    void setProgressPosition(int percent) override;

  private:
    Writer err_;
    bool verbose_ = false;
    QString device_;
    ProgressBar *bar_ = nullptr;
    std::function<std::int64_t()> bytesSent_;
    std::int64_t total_ = 0;
};

// A box's text on one line: its line breaks (\r, \n, or both) become blanks.
QString OneLine(const QString &text);

} // namespace talvorn::cli
