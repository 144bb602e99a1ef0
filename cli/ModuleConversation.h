#pragma once

#include "clock/ModuleTime.h"
#include "config/ConfigBlockLayout.h"
#include "config/ServerConfig.h"
#include "device/CommandSequencer.h"
#include "device/IdentityCheck.h"
#include "device/SingleDeviceBus.h"
#include "webimage/WebImage.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace talvorn::cli {

// A state of no conversation of the window's: the start report alone, whose reply (the
// identity) ends it. `list` and --serial learn a module's serial number this way.
inline constexpr std::uint32_t kIdentifyOnly = 1;

// The conversations with one picked module, run one at a time through the window's
// sequencer and state handlers: this class only hands each reply to the handler of its
// state, as the window's HandleDeviceReport does, and waits until the sequencer settles.
class ModuleConversation {
  public:
    enum class Outcome {
        Done,
        NotFound,    // "Cannot find TALVORN": gone, or could not be opened
        ProgramMode, // "TALVORN is in Program Mode"
        Refused,     // a handler's error box: wrong identity, no clock
        NoAnswer,    // no reply within the time-out, or the link was lost
    };

    ModuleConversation(HidBus &bus, const std::string &path, Frontend &frontend,
                       std::chrono::milliseconds replyTimeout);
    ~ModuleConversation();
    ModuleConversation(const ModuleConversation &) = delete;
    ModuleConversation &operator=(const ModuleConversation &) = delete;

    // Starts the conversation that begins with `firstState` and returns once it is over.
    Outcome run(std::uint32_t firstState);

    // What the handlers work on, as the window holds it.
    ServerConfig config;
    ConfigBlockBuffer block{};
    WebImage image;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // The identity reply of the last conversation, and the clock of its T reply.
    std::optional<IdentityReply> identity;
    std::optional<ModuleTime> moduleTime;

    Session &session() { return sequencer_.session(); }
    CommandSequencer &sequencer() { return sequencer_; }

    // The last error box's text, and the log line before it (the step that failed).
    const QString &lastError() const { return frontend_.lastError; }
    const QString &lastLogLine() const { return frontend_.lastLogLine; }

  private:
    // Passes everything on and notes the error boxes, which decide the outcome.
    struct NotingFrontend final : Frontend {
        explicit NotingFrontend(Frontend &inner) : inner(inner) {}
        Frontend &inner;
        int errors = 0;
        QString lastError;
        QString lastLogLine;
        void addLogLine(const QString &line) override {
            lastLogLine = line;
            inner.addLogLine(line);
        }
        void clearLog() override { inner.clearLog(); }
        void showError(const QString &text) override {
            ++errors;
            lastError = text;
            inner.showError(text);
        }
        void showInformation(const QString &text) override { inner.showInformation(text); }
        void showConfigRecord() override { inner.showConfigRecord(); }
        void showMacAddress(const QString &text) override { inner.showMacAddress(text); }
        void setProgressVisible(bool visible) override { inner.setProgressVisible(visible); }
        void setProgressPosition(int percent) override { inner.setProgressPosition(percent); }
    };

    void HandleDeviceReport();

    SingleDeviceBus bus_;
    NotingFrontend frontend_;
    CommandSequencer sequencer_;
};

} // namespace talvorn::cli
