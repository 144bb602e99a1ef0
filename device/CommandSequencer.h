#pragma once

#include "device/DeviceLink.h"
#include "device/Session.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace talvorn {

// How long the module may take to answer one report before its conversation is given up.
inline constexpr std::chrono::milliseconds kReplyTimeout{5000};
// How long a new command waits for the reply still due to the conversation it abandons.
// A module answers within milliseconds; a reply later than this is taken as lost.
inline constexpr std::chrono::milliseconds kAbandonGrace{500};

// Runs the conversations over one link, strictly one report out and one back: the opening
// of every command, the hand-off of each reply to the state handlers, the reply time-out,
// and the abandon rule. With one reply outstanding at most, a command that abandons a
// conversation sends its start report only once that conversation's reply has arrived
// (and been dropped) or kAbandonGrace after its report went out, so a late reply is never
// taken for the new conversation's identity reply.
class CommandSequencer final : public QObject {
    Q_OBJECT
  public:
    enum class Failure { None, NoReply, LinkLost };

    // `handleReport` dispatches the state (the window's HandleDeviceReport); it runs once
    // for each reply taken, after the reply was copied into the session's receive report.
    CommandSequencer(HidBus &bus, Frontend &frontend, std::function<void()> handleReport,
                     QObject *parent = nullptr);
    ~CommandSequencer() override;

    Session &session() { return session_; }
    const Session &session() const { return session_; }
    DeviceLink &link() { return link_; }

    // A command's opening: connects and checks (false after an error box, nothing sent,
    // a running conversation left alone), abandons the running conversation, then sends
    // the start report and sets `firstState`, now or once the abandoned conversation's
    // reply is out of the way.
    bool StartCommand(std::uint32_t firstState);

    // Ends the running conversation without a word: state idle, progress of a download
    // hidden, a start still waiting dropped. A reply still due is dropped when it comes.
    void Abandon();

    // True while a conversation waits for a reply or for its start report to go out.
    bool running() const;
    // Why the last conversation ended early; None when it did not (or was refused).
    Failure lastFailure() const { return lastFailure_; }

    void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }
    void setAbandonGrace(std::chrono::milliseconds grace) { abandonGrace_ = grace; }

    // Stops the reader thread and closes the device. Runs before the front end goes.
    void shutdown();

    // The button caption of the conversation that begins with `firstState`.
    static QString ConversationName(std::uint32_t firstState);

  signals:
    // Nothing runs any more: the conversation ended, failed, was refused or is at rest
    // with no reply due (a clock without support).
    void settled();

  private:
    void sendReport(const HidReport &report);
    void reportReceived(const HidReport &report, int count);
    void sendStart(std::uint32_t firstState);
    void replyTimedOut();
    void linkLost();
    void fail(Failure failure, const QString &logLine);
    void hideDownloadProgress();
    QString stepText() const;

    Session session_;
    DeviceLink link_;
    std::function<void()> handleReport_;
    QTimer replyTimer_;
    QTimer startTimer_;
    std::chrono::milliseconds replyTimeout_ = kReplyTimeout;
    std::chrono::milliseconds abandonGrace_ = kAbandonGrace;

    bool replyDue_ = false;
    std::chrono::steady_clock::time_point lastSentAt_;
    std::optional<std::uint32_t> pendingStart_;
    std::uint32_t conversation_ = kIdle; // first state of the conversation running
    int reportsSent_ = 0;                // in this conversation, its start report first
    std::uint8_t lastLetter_ = 0;
    Failure lastFailure_ = Failure::None;
};

} // namespace talvorn
