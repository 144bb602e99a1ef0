/*
 * Drives one conversation at a time over DeviceLink. The session's send callback routes each
 * report to sendReport, which writes it and starts the reply timer. The link delivers each reply
 * to reportReceived, which copies it into the session and calls handleReport_. replyDue_ and
 * lastSentAt_ track the single outstanding reply, while pendingStart_ and startTimer_ hold back a
 * new command's start report until that reply arrives or the grace runs out. A time-out or a lost
 * link sets the state to idle, logs a line and shows an error, and settled is emitted whenever
 * nothing is left running.
 */
#include "device/CommandSequencer.h"

#include "device/ConnectAndCheck.h"

#include <algorithm>

namespace talvorn {
namespace {

bool isDownloadState(std::uint32_t state) {
    return state >= kDownloadStart && state <= kDownloadEnd;
}

QString stoppedAnsweringText() {
    return QStringLiteral("TALVORN stopped answering\nCheck the USB cable, then click the "
                          "command again.");
}

} // namespace

CommandSequencer::CommandSequencer(HidBus &bus, Frontend &frontend,
                                   std::function<void()> handleReport, QObject *parent)
    : QObject(parent), session_(frontend, [this](const HidReport &report) { sendReport(report); }),
      link_(
          bus, this, [this](const HidReport &report, int count) { reportReceived(report, count); },
          [this] { linkLost(); }),
      handleReport_(std::move(handleReport)) {
    // Both timers are one-shot: each report restarts the reply timer, and each delayed start arms
    // the start timer once.
    replyTimer_.setSingleShot(true);
    startTimer_.setSingleShot(true);
    connect(&replyTimer_, &QTimer::timeout, this, &CommandSequencer::replyTimedOut);
    connect(&startTimer_, &QTimer::timeout, this, [this] {
        // exchange empties pendingStart_ before sending, so a reply that arrives later cannot send
        // the same start a second time.
        if (const std::optional<std::uint32_t> first = std::exchange(pendingStart_, {}))
            sendStart(*first);
    });
}

CommandSequencer::~CommandSequencer() {
    shutdown();
}

QString CommandSequencer::ConversationName(std::uint32_t firstState) {
    switch (firstState) {
    case kDownloadStart:
        return QStringLiteral("Download Web Pages");
    case kWriteStart:
        return QStringLiteral("Write To TALVORN");
    case kReadStart:
        return QStringLiteral("Read From TALVORN");
    case kClockSetStart:
        return QStringLiteral("Set Time");
    case kClockReadStart:
        return QStringLiteral("Read Time");
    default:
        return QStringLiteral("Conversation");
    }
}

bool CommandSequencer::StartCommand(std::uint32_t firstState) {
    lastFailure_ = Failure::None;
    // Read before ConnectAndCheck, which may open new handles.
    const bool wasConnected = link_.connected();
    // A refused command leaves a running conversation alone.
    if (!ConnectAndCheck(link_, session_.frontend())) {
        if (!running())
            emit settled();
        return false;
    }
    Abandon();
    if (!wasConnected)
        replyDue_ = false; // new handles: nothing the old link was owed can come through them
    conversation_ = firstState;
    reportsSent_ = 0;
    const auto waited = std::chrono::steady_clock::now() - lastSentAt_;
    // For example, with the last report sent 200 ms ago, its reply still due and a 500 ms grace,
    // the start is held and the timer set to 300 ms. If the reply arrives first, reportReceived
    // sends the start at once.
    if (replyDue_ && waited < abandonGrace_) {
        pendingStart_ = firstState;
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(abandonGrace_ - waited);
        startTimer_.start(std::max(rest, std::chrono::milliseconds(1)));
        return true;
    }
    sendStart(firstState);
    return true;
}

void CommandSequencer::Abandon() {
    startTimer_.stop();
    replyTimer_.stop();
    pendingStart_.reset();
    // An idle session has no download progress to hide.
    if (session_.commsState == kIdle)
        return;
    hideDownloadProgress();
    session_.commsState = kIdle;
}

bool CommandSequencer::running() const {
    // A conversation at rest in a non-idle state with no reply due, such as a clock without
    // support, counts as not running.
    return pendingStart_.has_value() || (replyDue_ && session_.commsState != kIdle);
}

void CommandSequencer::shutdown() {
    startTimer_.stop();
    replyTimer_.stop();
    pendingStart_.reset();
    link_.shutdown();
}

void CommandSequencer::sendStart(std::uint32_t firstState) {
    session_.send(kStart);
    session_.commsState = firstState;
}

void CommandSequencer::sendReport(const HidReport &report) {
    link_.write(report);
    replyDue_ = true;
    lastSentAt_ = std::chrono::steady_clock::now();
    ++reportsSent_;
    // Byte 1 is the report's letter, kept for the failure's log line.
    lastLetter_ = report[1];
    replyTimer_.start(replyTimeout_);
}

void CommandSequencer::reportReceived(const HidReport &report, int count) {
    replyTimer_.stop();
    replyDue_ = false;
    // This reply belonged to the abandoned conversation, so only the held-back start goes out.
    if (const std::optional<std::uint32_t> first = std::exchange(pendingStart_, {})) {
        // The answer to the abandoned conversation's last report: not the new one's.
        startTimer_.stop();
        sendStart(*first);
        return;
    }
    // A short read leaves the rest of the receive report as the last report left it.
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, int(kReportSize)));
    std::copy_n(report.begin(), n, session_.receiveReport.begin());
    handleReport_();
    // handleReport_ may send the next report, which makes running true again, so settled is
    // emitted only when it did not.
    if (!running())
        emit settled();
}

void CommandSequencer::replyTimedOut() {
    // A conversation that already ended has nothing left to time out.
    if (session_.commsState == kIdle)
        return;
    fail(Failure::NoReply, QStringLiteral("%1: no reply to %2 within %3 s")
                               .arg(ConversationName(conversation_), stepText())
                               .arg(replyTimeout_.count() / 1000.0));
}

void CommandSequencer::linkLost() {
    // Taken before replyDue_ is cleared, because running() reads it.
    const bool wasRunning = running();
    replyDue_ = false;
    if (!wasRunning)
        return;
    startTimer_.stop();
    pendingStart_.reset();
    // When no reports were sent, the start report was still being held back when the link went.
    const QString when = reportsSent_ == 0 ? QStringLiteral("before its start report")
                                           : QStringLiteral("after ") + stepText();
    fail(Failure::LinkLost, QStringLiteral("%1: the module was disconnected %2")
                                .arg(ConversationName(conversation_), when));
}

void CommandSequencer::fail(Failure failure, const QString &logLine) {
    // A reply that still comes finds the sequencer idle and is dropped.
    replyTimer_.stop();
    hideDownloadProgress();
    session_.commsState = kIdle;
    lastFailure_ = failure;
    Frontend &frontend = session_.frontend();
    frontend.addLogLine(logLine);
    frontend.showError(stoppedAnsweringText());
    if (!running())
        emit settled();
}

void CommandSequencer::hideDownloadProgress() {
    // Only the download states show progress; every other state leaves the bar alone.
    if (!isDownloadState(session_.commsState))
        return;
    session_.frontend().setProgressPosition(0);
    session_.frontend().setProgressVisible(false);
}

QString CommandSequencer::stepText() const {
    // A letter that cannot be printed shows as '?', so 0x05 after three reports gives "report 3
    // (?)".
    const QChar letter =
        (lastLetter_ >= 0x20 && lastLetter_ < 0x7F) ? QChar(lastLetter_) : QLatin1Char('?');
    return QStringLiteral("report %1 (%2)").arg(reportsSent_).arg(letter);
}

} // namespace talvorn
