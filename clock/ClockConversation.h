#pragma once

#include "clock/ModuleTime.h"
#include "clock/SetTimeReport.h"
#include "protocol/Conversation.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace talvorn {

// The clock conversations' states: each has a first state of its own, in which the
// identity is checked, and both wait for the module's clock in kClockReply.
enum ClockStates : std::uint32_t {
    kClockSetStart = 40,
    kClockReadStart = 41,
    kClockReply = 42,
};

// Shown when the module answers the clock command with E.
QString NoClockMessage();

// What both clock conversations do with the reply in state 42: T carries the module's
// clock and ends the conversation; E means the appware has no clock, which is reported
// while the conversation rests in 42, so a T that still comes is taken as the clock; any
// other letter is ignored and the conversation rests.
class ClockConversation : public Conversation {
  public:
    // The result, once done.
    const std::optional<ModuleTime> &moduleTime() const { return moduleTime_; }

  protected:
    using Conversation::Conversation;
    Answer next(const HidReport &reply, HidReport &transmit, Frontend &frontend) override;

  private:
    std::optional<ModuleTime> moduleTime_;
};

// 40: identity check, log cleared and identity lines, the set-time report from the clock
// `chosenClock` gives at that moment, then 42. A year the module cannot hold fails the
// conversation with nothing sent.
class ClockSetConversation final : public ClockConversation {
  public:
    explicit ClockSetConversation(std::function<QDateTime()> chosenClock);
    QString name() const override { return QStringLiteral("Set Time"); }

  protected:
    Answer started(HidReport &transmit, Frontend &frontend) override;

  private:
    std::function<QDateTime()> chosenClock_;
};

// 41: identity check without log lines, the read-time report, then 42.
class ClockReadConversation final : public ClockConversation {
  public:
    ClockReadConversation();
    QString name() const override { return QStringLiteral("Read Time"); }

  protected:
    Answer started(HidReport &transmit, Frontend &frontend) override;
};

} // namespace talvorn
