#include "cli/ModuleConversation.h"

#include "clock/ClockConversation.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "webimage/DownloadStates.h"

#include <QEventLoop>

namespace talvorn::cli {
namespace {

constexpr bool isFirstState(std::uint32_t state) {
    return state == kIdentifyOnly || state == kDownloadStart || state == kWriteStart ||
           state == kReadStart || state == kClockSetStart || state == kClockReadStart;
}

constexpr bool isDownloadState(std::uint32_t state) {
    return state >= kDownloadStart && state <= kDownloadEnd;
}

constexpr bool isClockState(std::uint32_t state) {
    return state == kClockSetStart || state == kClockReadStart || state == kClockReply;
}

} // namespace

ModuleConversation::ModuleConversation(HidBus &bus, const std::string &path, Frontend &frontend,
                                       std::chrono::milliseconds replyTimeout)
    : bus_(bus, path), frontend_(frontend),
      sequencer_(bus_, frontend_, [this] { HandleDeviceReport(); }) {
    SetConfigDefaults(config);
    sequencer_.setReplyTimeout(replyTimeout);
}

ModuleConversation::~ModuleConversation() {
    sequencer_.shutdown();
}

ModuleConversation::Outcome ModuleConversation::run(std::uint32_t firstState) {
    identity.reset();
    moduleTime.reset();
    const int errorsBefore = frontend_.errors;
    if (!sequencer_.StartCommand(firstState)) {
        return frontend_.lastError == QLatin1String("TALVORN is in Program Mode")
                   ? Outcome::ProgramMode
                   : Outcome::NotFound;
    }
    if (sequencer_.running()) {
        // Replies come through the event loop; the sequencer's reply time-out ends a
        // conversation whose module has gone quiet, so this always returns.
        QEventLoop loop;
        QObject::connect(&sequencer_, &CommandSequencer::settled, &loop, &QEventLoop::quit);
        loop.exec();
    }
    switch (sequencer_.lastFailure()) {
    case CommandSequencer::Failure::NoReply:
    case CommandSequencer::Failure::LinkLost:
        return Outcome::NoAnswer;
    case CommandSequencer::Failure::None:
        break;
    }
    return frontend_.errors > errorsBefore ? Outcome::Refused : Outcome::Done;
}

void ModuleConversation::HandleDeviceReport() {
    Session &session = sequencer_.session();
    const std::uint32_t state = session.commsState;
    // The reply to the start report: kept for the command's own output, the handler still
    // makes the identity check.
    if (isFirstState(state))
        identity = parseIdentityReply(session.receiveReport);
    if (state == kIdentifyOnly) {
        session.commsState = kIdle;
        return;
    }
    if (isDownloadState(state)) {
        HandleDownloadState(session, image);
    } else if (IsConfigWriteState(state)) {
        HandleConfigWriteState(session, config);
    } else if (IsConfigReadState(state)) {
        HandleConfigReadState(session, config, block);
    } else if (isClockState(state)) {
        if (state == kClockReply && session.receiveReport[1] == kClock)
            moduleTime = ModuleTimeFromReply(session.receiveReport);
        HandleClockState(session, clock);
    }
    // Any other state has no handler: the report is dropped, as in the window.
}

} // namespace talvorn::cli
