/*
 * Turns a finished conversation into what every command reports: an exit status, the failure's
 * message on stderr, and, for a done conversation, the JSON header with the registry's text and
 * members. ConversationProgress draws a progress bar for as long as it lives, so scoping it around
 * the run finishes the bar before any failure is printed.
 */
#include "cli/RunConversation.h"

#include "cli/CommandRun.h"
#include "cli/ProgressBar.h"
#include "registry/ConversationRegistry.h"

namespace talvorn::cli {
namespace {

// The exit status of a conversation's outcome, with its failure said on stderr.
int outcomeStatus(CommandRun &run, ModuleSession &session, const ConversationOutcome &outcome,
                  const QString &stopLeaves) {
    const QString &device = run.device();
    // A done conversation still takes its status from the run; anything but kExitDone there makes
    // ConcludeConversation return without a header.
    if (outcome.done())
        return run.simulatedStateKept();
    switch (*outcome.failure) {
    case ConversationFailure::NotFound:
        // The link says why a module it found could not be opened (permissions).
        if (!outcome.detail.isEmpty())
            run.error(device, outcome.detail);
        run.error(device, outcome.message);
        return kExitNoModule;
    case ConversationFailure::InUse:
        run.error(device, outcome.message);
        return kExitInUse;
    case ConversationFailure::ProgramMode:
    case ConversationFailure::NotWebServer:
    case ConversationFailure::Refused:
        run.error(device, outcome.message);
        return kExitRefused;
    case ConversationFailure::Stopped:
        // Example: with no report sent yet, the line is the detail, then "; nothing was sent".
        run.error(device,
                  outcome.detail + QStringLiteral("; ") +
                      (session.driver().reportsSent() > 0 ? stopLeaves
                                                          : QStringLiteral("nothing was sent")));
        return run.stopStatus(2);
    case ConversationFailure::NoReply:
    case ConversationFailure::LinkLost:
        // The sequencer's line names the conversation and the report left unanswered.
        run.error(device, outcome.detail);
        return kExitNoAnswer;
    }
    // Reached only for a failure value outside the enumerators handled above.
    return kExitNoAnswer;
}

} // namespace

// call_ is held by reference, so the ConversationCall must outlive this object.
ConversationProgress::ConversationProgress(CommandRun &run, const ConversationCall &call)
    : run_(run), call_(call) {
    // All three are needed: a bytesSent function to read, stderr on a terminal, and not quiet.
    if (call.bytesSent && run.environment().errIsTerminal && !run.options().quiet) {
        bar_ = std::make_unique<ProgressBar>(run.environment().err);
        run.frontend().setProgressBar(bar_.get());
    }
}

ConversationProgress::~ConversationProgress() {
    if (!bar_)
        return;
    // The bar is finished at the final byte count before the frontend forgets it.
    bar_->finish(call_.bytesSent());
    run_.frontend().setProgressBar(nullptr);
}

ConversationResult ConcludeConversation(CommandRun &run, ModuleSession &session,
                                        const ConversationOutcome &outcome,
                                        const Conversation &conversation,
                                        const ConversationCall &call) {
    // kind may be null: the generic stop wording is used, and the result gets no text or members.
    const ConversationKind *kind = KindOf(conversation);
    const QString stopLeaves =
        kind ? kind->stopLeaves : QStringLiteral("the module may hold part of what was sent");
    ConversationResult result;
    result.exit = outcomeStatus(run, session, outcome, stopLeaves);
    if (result.exit != kExitDone)
        return result;
    // Without an identity reply, the serial is 0 and the appware empty.
    const IdentityReply identity = conversation.identity().value_or(IdentityReply{});
    result.serial = identity.serialNumber;
    result.header.push_back({QStringLiteral("device"), run.device()});
    if (call.appwareInHeader)
        result.header.push_back({QStringLiteral("appware"), identity.appwareVersion});
    // Widened to qint64, so a serial of 2^31 or more keeps its unsigned value.
    result.header.push_back({QStringLiteral("serial"), qint64(result.serial)});
    if (kind) {
        result.text = kind->resultText(conversation);
        for (ResultMember &member : kind->resultJson(conversation))
            result.members.push_back({std::move(member.key), std::move(member.value)});
    }
    return result;
}

} // namespace talvorn::cli
