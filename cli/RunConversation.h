#pragma once

#include "cli/ConfigFieldNames.h"
#include "cli/ModuleList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace talvorn::cli {

class CommandRun;

// What a command asks of one conversation besides running it.
struct ConversationCall {
    std::shared_ptr<Conversation> conversation;
    // Said after a stop that came once a report had gone out; before that, nothing was sent.
    QString stopLeaves = {};
    // Set: a progress bar on a terminal (none with -q), finished at this count of bytes.
    std::function<std::int64_t()> bytesSent = {};
    bool appwareInHeader = false; // read's JSON names the appware between device and serial
};

struct ConversationResult {
    int exit = 0; // kExitDone, or the failure's status with its message said on stderr
    // The members every command's JSON opens with: device, (appware,) serial.
    std::vector<JsonMember> header;
    std::uint32_t serial = 0; // the module's, from its identity reply
};

// Runs one conversation with the session's module and turns its outcome into an exit
// status and the failure's message, as every command reports them.
ConversationResult RunConversation(CommandRun &run, ModuleSession &session, ConversationCall call);

} // namespace talvorn::cli
