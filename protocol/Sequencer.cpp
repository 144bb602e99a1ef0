/*
 * Runs one conversation at a time over one transmit and one receive report. hold() stores the
 * conversation, its completion and the module's lock, and sendStart() writes the start letter.
 * reply() feeds each read to the conversation and acts on its Answer, while timedOut, linkLost,
 * stopped, stoppedWaiting and endResting end it from outside. Every ending goes through end(),
 * which takes the completion and the conversation before finish() calls it. A completion therefore
 * runs at most once, and any new conversation it starts finds the sequencer empty.
 */
#include "protocol/Sequencer.h"

#include "protocol/IdentityCheck.h"

#include <algorithm>

namespace talvorn {

Sequencer::Sequencer(Frontend &frontend, Writer writer)
    : frontend_(frontend), writer_(std::move(writer)) {}

void Sequencer::begin(std::unique_ptr<Conversation> conversation, Completion completion,
                      ModuleLock lock) {
    // Drivers that must delay the start report call hold() and sendStart() apart.
    hold(std::move(conversation), std::move(completion), std::move(lock));
    sendStart();
}

void Sequencer::hold(std::unique_ptr<Conversation> conversation, Completion completion,
                     ModuleLock lock) {
    // A conversation still held is dropped without its completion being called.
    abandon();
    current_ = std::move(conversation);
    completion_ = std::move(completion);
    lock_ = std::move(lock);
    // A count of zero lets sendStart() send exactly once.
    reportsSent_ = 0;
}

void Sequencer::sendStart() {
    // Once the start report has gone out, a later call, such as a held start firing late, sends
    // nothing.
    if (!current_ || reportsSent_ != 0)
        return;
    // Only byte 1 is set; the other bytes keep what earlier reports left in transmit_.
    transmit_[1] = kStart;
    send();
}

void Sequencer::refuse(std::unique_ptr<Conversation> conversation, Completion completion,
                       const ConversationOutcome &outcome) {
    // The refused conversation never becomes current, so a running one is untouched.
    finish(std::move(conversation), outcome, std::move(completion), true);
}

Sequencer::After Sequencer::reply(const HidReport &report, int count) {
    if (!current_)
        return After::Idle;
    // A negative count (lost link) copies nothing, and one above kReportSize copies kReportSize
    // bytes. Bytes past the count keep the previous reply's contents.
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, int(kReportSize)));
    std::copy_n(report.begin(), n, receive_.begin());

    const Answer answer = current_->answer(receive_, transmit_, frontend_);
    switch (answer.kind) {
    case Answer::Kind::Send:
        resting_ = false;
        send();
        // Logged only after send(), so the line follows the write.
        if (!answer.logAfterSend.isEmpty())
            frontend_.addLogLine(answer.logAfterSend);
        return After::ReplyDue;
    case Answer::Kind::Done:
        end({});
        return After::Idle;
    case Answer::Kind::Failed:
        end({answer.failure, answer.message, {}});
        return After::Idle;
    case Answer::Kind::Rest:
        // The conversation stays, with no reply due and no lock; it is not over, so the
        // completion waits for its end. A failure it rests on is shown now.
        lock_ = {};
        // restedOn_ keeps the failure so endResting() can end with it without a second box.
        resting_ = true;
        if (answer.failure) {
            restedOn_ = {answer.failure, answer.message, {}};
            frontend_.showError(answer.message);
        }
        return After::Idle;
    }
    return After::Idle;
}

void Sequencer::timedOut(std::chrono::milliseconds replyTimeout) {
    if (!running())
        return;
    // With the 5000 ms default the detail reads "<name>: no reply to report 3 (x) within 5 s".
    end(withCutOffLeaves({ConversationFailure::NoReply,
                          FailureMessage(ConversationFailure::NoReply),
                          QStringLiteral("%1: no reply to %2 within %3 s")
                              .arg(current_->name(), stepText())
                              .arg(replyTimeout.count() / 1000.0)}));
}

ConversationOutcome Sequencer::withCutOffLeaves(ConversationOutcome outcome) const {
    // Left unchanged when no report went out, no callback is set, no conversation runs or the
    // callback returns empty text.
    if (reportsSent_ == 0 || !cutOffLeaves_ || !current_)
        return outcome;
    const QString leaves = cutOffLeaves_(*current_);
    if (leaves.isEmpty())
        return outcome;
    outcome.detail += QStringLiteral("; ") + leaves;
    // Under the box's first line, before its advice: "TALVORN stopped answering\nThe module
    // may hold part of ...: write it again.\nCheck the USB cable, ..."
    QString sentence = leaves;
    sentence[0] = sentence[0].toUpper();
    // The sentence goes before the first newline, or at the end when there is none: "A\nB" with
    // leaves "x" becomes "A\nX.\nB".
    const qsizetype firstLineEnd = outcome.message.indexOf(QLatin1Char('\n'));
    outcome.message.insert(firstLineEnd < 0 ? outcome.message.size() : firstLineEnd,
                           QLatin1Char('\n') + sentence + QLatin1Char('.'));
    return outcome;
}

void Sequencer::linkLost() {
    if (!running())
        return;
    const QString when = reportsSent_ == 0 ? QStringLiteral("before its start report")
                                           : QStringLiteral("after ") + stepText();
    end(withCutOffLeaves(
        {ConversationFailure::LinkLost, FailureMessage(ConversationFailure::LinkLost),
         QStringLiteral("%1: the module was disconnected %2").arg(current_->name(), when)}));
}

void Sequencer::stopped() {
    if (!running())
        return;
    // The reply is in: nothing of the module's is left waiting.
    end({ConversationFailure::Stopped, FailureMessage(ConversationFailure::Stopped),
         QStringLiteral("%1: stopped after %2 and its reply").arg(current_->name(), stepText())});
}

void Sequencer::stoppedWaiting() {
    if (!running())
        return;
    // A reply that still comes has nothing to land on: the link goes with the program.
    end({ConversationFailure::Stopped, FailureMessage(ConversationFailure::Stopped),
         QStringLiteral("%1: stopped while %2 waited for its reply")
             .arg(current_->name(), stepText())});
}

void Sequencer::endResting() {
    if (!resting())
        return;
    if (restedOn_.failure) {
        const ConversationOutcome outcome = restedOn_; // ending clears it
        end(outcome, false);                           // its box has been shown
        return;
    }
    // A conversation at rest with no failure ends as Refused.
    const QString message = QStringLiteral("TALVORN's reply to %1 held no result").arg(stepText());
    end({ConversationFailure::Refused, message,
         QStringLiteral("%1: %2").arg(current_->name(), message)});
}

void Sequencer::abandon() {
    takeCurrent();
    // The completion is dropped uncalled.
    completion_ = {};
}

std::unique_ptr<Conversation> Sequencer::takeCurrent() {
    std::unique_ptr<Conversation> conversation = std::move(current_);
    // The lock goes with the conversation, whatever the ending.
    lock_ = {};
    resting_ = false;
    restedOn_ = {};
    if (conversation && conversation->showsProgress())
        frontend_.hideProgress();
    return conversation;
}

void Sequencer::end(const ConversationOutcome &outcome, bool showBox) {
    // Moved out first, so a completion that starts another conversation does not find itself still
    // stored.
    Completion completion = std::move(completion_);
    finish(takeCurrent(), outcome, std::move(completion), showBox);
}

void Sequencer::finish(std::unique_ptr<Conversation> conversation,
                       const ConversationOutcome &outcome, Completion completion, bool showBox) {
    // Nothing to end: no log line, no box, no completion.
    if (!conversation)
        return;
    if (!outcome.detail.isEmpty())
        frontend_.addLogLine(outcome.detail);
    if (showBox && outcome.failure && !outcome.message.isEmpty())
        frontend_.showError(outcome.message);
    if (completion)
        completion(std::move(conversation), outcome);
}

void Sequencer::send() {
    transmit_[0] = 0;
    ++reportsSent_;
    // Kept for stepText() and the log lines that name the last report.
    lastLetter_ = transmit_[1];
    writer_(transmit_);
}

QString Sequencer::stepText() const {
    // A letter outside printable ASCII shows as '?': three reports with last letter 0x05 give
    // "report 3 (?)".
    const QChar letter =
        (lastLetter_ >= 0x20 && lastLetter_ < 0x7F) ? QChar(lastLetter_) : QLatin1Char('?');
    return QStringLiteral("report %1 (%2)").arg(reportsSent_).arg(letter);
}

} // namespace talvorn
