#include "protocol/Sequencer.h"

#include <algorithm>

namespace talvorn {

Sequencer::Sequencer(Frontend &frontend, Writer writer)
    : frontend_(frontend), writer_(std::move(writer)) {}

void Sequencer::begin(std::shared_ptr<Conversation> conversation, Completion completion,
                      ModuleLock lock) {
    hold(std::move(conversation), std::move(completion), std::move(lock));
    sendStart();
}

void Sequencer::hold(std::shared_ptr<Conversation> conversation, Completion completion,
                     ModuleLock lock) {
    abandon();
    running_ = std::move(conversation);
    completion_ = std::move(completion);
    lock_ = std::move(lock);
    reportsSent_ = 0;
}

void Sequencer::sendStart() {
    if (!running_ || reportsSent_ != 0)
        return;
    transmit_[1] = kStart;
    send();
}

Sequencer::After Sequencer::reply(const HidReport &report, int count) {
    if (!running_)
        return After::Idle;
    const auto n = static_cast<std::size_t>(std::clamp(count, 0, int(kReportSize)));
    std::copy_n(report.begin(), n, receive_.begin());

    const std::shared_ptr<Conversation> conversation = running_;
    const Answer answer = conversation->answer(receive_, transmit_, frontend_);
    switch (answer.kind) {
    case Answer::Kind::Send:
        send();
        if (!answer.logAfterSend.isEmpty())
            frontend_.addLogLine(answer.logAfterSend);
        return After::ReplyDue;
    case Answer::Kind::Done: {
        Completion completion = std::move(completion_);
        finish(takeRunning(), {}, std::move(completion));
        return After::Idle;
    }
    case Answer::Kind::Failed: {
        Completion completion = std::move(completion_);
        finish(takeRunning(), {answer.failure, answer.message, {}}, std::move(completion));
        return After::Idle;
    }
    case Answer::Kind::Rest:
        // The conversation stays, with no reply due and no lock: a report that still
        // comes is handed to it, in its state.
        lock_ = {};
        if (answer.failure) {
            const Completion completion = completion_;
            const ConversationOutcome outcome{answer.failure, answer.message, {}};
            frontend_.showError(answer.message);
            // The box may have let another command replace this conversation.
            if (running_ == conversation && completion)
                completion(*conversation, outcome);
        }
        return After::Idle;
    }
    return After::Idle;
}

void Sequencer::fail(ConversationFailure failure, const QString &detail) {
    if (!running_)
        return;
    Completion completion = std::move(completion_);
    finish(takeRunning(), {failure, FailureMessage(failure), detail}, std::move(completion));
}

void Sequencer::abandon() {
    takeRunning();
    completion_ = {};
}

std::shared_ptr<Conversation> Sequencer::takeRunning() {
    std::shared_ptr<Conversation> conversation = std::move(running_);
    lock_ = {};
    if (conversation && conversation->showsProgress())
        frontend_.hideProgress();
    return conversation;
}

void Sequencer::finish(std::shared_ptr<Conversation> conversation,
                       const ConversationOutcome &outcome, Completion completion) {
    if (!conversation)
        return;
    if (!outcome.detail.isEmpty())
        frontend_.addLogLine(outcome.detail);
    if (outcome.failure && !outcome.message.isEmpty())
        frontend_.showError(outcome.message);
    if (completion)
        completion(*conversation, outcome);
}

void Sequencer::send() {
    transmit_[0] = 0;
    ++reportsSent_;
    lastLetter_ = transmit_[1];
    writer_(transmit_);
}

QString Sequencer::stepText() const {
    const QChar letter =
        (lastLetter_ >= 0x20 && lastLetter_ < 0x7F) ? QChar(lastLetter_) : QLatin1Char('?');
    return QStringLiteral("report %1 (%2)").arg(reportsSent_).arg(letter);
}

} // namespace talvorn
