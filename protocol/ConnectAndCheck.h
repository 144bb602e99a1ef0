#pragma once

#include "device/ModuleConnection.h"
#include "device/ModuleLock.h"
#include "protocol/Conversation.h"

#include <optional>

namespace talvorn {

// The check every command makes before its first report: connect when not connected
// (running module first, program mode refused, any other revision last). A failure is
// returned for the sequencer to end the command with; nothing has been sent then. A module in
// program mode is never kept open, so every command searches again and sends it nothing.
std::optional<ConversationOutcome> ConnectAndCheck(ModuleConnection &link);

// The module's lock for a conversation about to start on the connected link: `ours` when
// it is the lock this program already holds for that node, else a new one from the bus
// the link opened. A lock held by another program is returned as a refusal whose detail
// names the node.
struct LockedModule {
    ModuleLock lock;
    std::optional<ConversationOutcome> refusal;
};
LockedModule LockModule(HidBus &bus, const std::string &path, ModuleLock ours);

} // namespace talvorn
