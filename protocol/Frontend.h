#pragma once

#include <QString>

#include <cstdint>

namespace talvorn {

// Everything a conversation, or the sequencer running it, may show the user. Results
// are not shown here: they come back as values to the front end that asked for them.
// The window implements it with its widgets, talvorn-cli on a terminal, tests with a
// recorder.
class Frontend {
  public:
    virtual ~Frontend() = default;

    virtual void addLogLine(const QString &line) = 0;
    virtual void clearLog() = 0;
    // Modal boxes with one OK button; they return when the user has closed them.
    virtual void showError(const QString &text) = 0;
    virtual void showInformation(const QString &text) = 0;
    // How far a long conversation is: `done` of `total` units. Shows the progress bar.
    virtual void showProgress(std::int64_t done, std::int64_t total) = 0;
    virtual void hideProgress() = 0;
};

} // namespace talvorn
