/*
 * Sends each reply to the conversation. The first reply in the first state is taken as the
 * identity reply, checked and logged before the conversation's own first step. Any later reply
 * goes to next(). It also words the error box for failures decided outside the conversation.
 */
#include "protocol/Conversation.h"

namespace talvorn {

Answer Conversation::answer(const HidReport &reply, HidReport &transmit, Frontend &frontend) {
    // Once the identity is stored, a conversation that moves back to its first state still gets
    // its replies through next(), never a second identity parse.
    if (state_ != firstState_ || identity_)
        return next(reply, transmit, frontend);
    // The identity is kept even when the check below fails.
    identity_ = parseIdentityReply(reply);
    if (!identity_->isWebServer)
        return Answer::failed(ConversationFailure::NotWebServer,
                              FailureMessage(ConversationFailure::NotWebServer));
    LogIdentity(*identity_, identityLog_, frontend);
    return started(transmit, frontend);
}

QString FailureMessage(ConversationFailure failure) {
    switch (failure) {
    case ConversationFailure::NotFound:
        return QStringLiteral("Cannot find TALVORN");
    case ConversationFailure::ProgramMode:
        return QStringLiteral("TALVORN is in Program Mode");
    case ConversationFailure::InUse:
        return QStringLiteral("TALVORN is in use by another program");
    case ConversationFailure::NotWebServer:
        return QStringLiteral("Application is not a ") + QStringLiteral("TALVORN Web Server");
    case ConversationFailure::NoReply:
    case ConversationFailure::LinkLost:
        return QStringLiteral("TALVORN stopped answering\nCheck the USB cable, then click the "
                              "command again.");
    case ConversationFailure::Stopped:
        return QStringLiteral("Stopped before the conversation with TALVORN was over");
    case ConversationFailure::Refused:
        // An empty message makes finish() show no box for this failure.
        break; // the conversation words its own
    }
    return {};
}

} // namespace talvorn
