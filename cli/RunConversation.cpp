#include "cli/RunConversation.h"

#include "cli/CommandRun.h"
#include "cli/ProgressBar.h"

#include <optional>

namespace talvorn::cli {
namespace {

// The exit status of a conversation's outcome, with its failure said on stderr.
int outcomeStatus(CommandRun &run, ModuleSession &session, const ConversationOutcome &outcome,
                  const QString &stopLeaves) {
    const QString &device = run.device();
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
    case ConversationFailure::NoClock:
    case ConversationFailure::ClockOutOfRange:
        run.error(device, outcome.message);
        return kExitRefused;
    case ConversationFailure::Stopped:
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
    return kExitNoAnswer;
}

} // namespace

ConversationResult RunConversation(CommandRun &run, ModuleSession &session, ConversationCall call) {
    std::optional<ProgressBar> bar;
    if (call.bytesSent && run.environment().errIsTerminal && !run.options().quiet) {
        bar.emplace(run.environment().err);
        run.frontend().setProgressBar(&*bar);
    }
    const ConversationOutcome outcome = session.run(call.conversation);
    if (bar) {
        bar->finish(call.bytesSent());
        run.frontend().setProgressBar(nullptr);
    }
    ConversationResult result;
    result.exit = outcomeStatus(run, session, outcome, call.stopLeaves);
    if (result.exit != kExitDone)
        return result;
    const IdentityReply identity = call.conversation->identity().value_or(IdentityReply{});
    result.serial = identity.serialNumber;
    result.header.push_back({QStringLiteral("device"), run.device()});
    if (call.appwareInHeader)
        result.header.push_back({QStringLiteral("appware"), identity.appwareVersion});
    result.header.push_back({QStringLiteral("serial"), qint64(result.serial)});
    return result;
}

} // namespace talvorn::cli
