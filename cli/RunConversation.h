#pragma once

#include "cli/ConfigFieldNames.h"
#include "cli/ModuleList.h"
#include "cli/ProgressBar.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace talvorn::cli {

class CommandRun;

// What a command asks of one conversation besides running it. What a stop leaves is the
// conversation's own, from the registry: a command may run several (a write's first read).
struct ConversationCall {
    // Set: a progress bar on a terminal (none with -q), finished at this count of bytes.
    std::function<std::int64_t()> bytesSent = {};
    bool appwareInHeader = false; // read's JSON names the appware between device and serial
};

struct ConversationResult {
    int exit = 0; // kExitDone, or the failure's status with its message said on stderr
    // The members every command's JSON opens with: device, (appware,) serial.
    std::vector<JsonMember> header;
    std::uint32_t serial = 0; // the module's, from its identity reply
    // The conversation's own result, as the registry words it: a line of text, and the
    // members a command's JSON closes with.
    QString text;
    std::vector<JsonMember> members;
};

// A conversation run by a command: the result as every command reports it, and the
// conversation handed back with its own result in it.
template <class C> struct CommandConversation {
    ConversationResult result;
    std::unique_ptr<C> conversation;
};

// The progress bar of a conversation that shows one, from its start to its end.
class ConversationProgress {
  public:
    ConversationProgress(CommandRun &run, const ConversationCall &call);
    ~ConversationProgress();
    ConversationProgress(const ConversationProgress &) = delete;
    ConversationProgress &operator=(const ConversationProgress &) = delete;

  private:
    CommandRun &run_;
    const ConversationCall &call_;
    std::unique_ptr<ProgressBar> bar_;
};

// Turns a conversation's outcome into an exit status and the failure's message, as every
// command reports them, and builds the JSON header of one that is done.
ConversationResult ConcludeConversation(CommandRun &run, ModuleSession &session,
                                        const ConversationOutcome &outcome,
                                        const Conversation &conversation,
                                        const ConversationCall &call);

// Runs one conversation with the session's module.
template <class C>
CommandConversation<C> RunConversation(CommandRun &run, ModuleSession &session,
                                       std::unique_ptr<C> conversation,
                                       const ConversationCall &call = {}) {
    BlockingDriver::Ran<C> ran;
    {
        const ConversationProgress progress(run, call);
        ran = session.run(std::move(conversation));
    }
    ConversationResult result =
        ConcludeConversation(run, session, ran.outcome, *ran.conversation, call);
    return {std::move(result), std::move(ran.conversation)};
}

} // namespace talvorn::cli
