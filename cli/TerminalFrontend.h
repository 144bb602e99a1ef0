#pragma once

#include "cli/ProgressBar.h"
#include "protocol/Frontend.h"

#include <QString>

#include <functional>

namespace talvorn::cli {

// The conversations' front end on a terminal. A command reports each conversation's
// outcome itself, from the values it gets back, so boxes are not shown here; with
// --verbose each log line is shown as it comes, naming the device. The download's
// progress goes to a ProgressBar when there is one.
class TerminalFrontend final : public Frontend {
  public:
    using Writer = std::function<void(const QString &)>;

    explicit TerminalFrontend(Writer errorStream) : err_(std::move(errorStream)) {}

    void setVerbose(bool verbose) { verbose_ = verbose; }
    void setDevice(const QString &device) { device_ = device; }
    // The bar the download's progress goes to; the command finishes it.
    void setProgressBar(ProgressBar *bar) { bar_ = bar; }
    // Where the progress goes besides a bar: a table that shows several modules' at once.
    void setProgressHandler(std::function<void(std::int64_t done, std::int64_t total)> handler) {
        progressHandler_ = std::move(handler);
    }

    void addLogLine(const QString &line) override;
    void clearLog() override {}
    // Kept, not shown: the command words the failure, naming what failed.
    void showError(const QString &text) override { lastError_ = text; }
    void showInformation(const QString &) override {}
    void showProgress(std::int64_t done, std::int64_t total) override;
    void hideProgress() override {}

    const QString &lastError() const { return lastError_; }

  private:
    Writer err_;
    bool verbose_ = false;
    QString device_;
    ProgressBar *bar_ = nullptr;
    std::function<void(std::int64_t, std::int64_t)> progressHandler_;
    QString lastError_;
};

// A box's text on one line: its lines (broken by \r, \n, or both) joined as sentences.
QString OneLine(const QString &text);

} // namespace talvorn::cli
