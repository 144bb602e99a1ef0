#pragma once

#include "cli/ModuleList.h"
#include "cli/RunConversation.h"
#include "config/ConfigMapping.h"
#include "config/ConfigRead.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace talvorn::cli {

class CommandRun;

// The record a write would send, once the module is known.
struct PreparedRecord {
    ServerConfig module; // the module's own, when it was read
    std::optional<std::uint32_t> serial;
    ConfigFields fields;
    ServerConfig record;
};

// Whether the module's configuration is read before the record is composed: when the
// sources build on it (a JSON file, --set alone), or always (diff compares with it).
enum class ModuleConfigRead { WhenSourcesNeedIt, Always };

// write's and diff's opening: the sources (FILE.dat, FILE.json or '-', --plan, --set) read
// and checked before the module is touched, the module picked, and the record the write
// would send composed on the module's values. A failure is said; its exit status returned.
int OpenForWrite(CommandRun &run, std::unique_ptr<ModuleSession> &session, PreparedRecord &prepared,
                 ModuleConfigRead moduleRead);

struct RecordSource;

// write's sources read and checked once, then a record composed for each of several modules
// (provision). Reading only: one may serve several threads once loaded.
class RecordSources {
  public:
    RecordSources();
    ~RecordSources();
    RecordSources(const RecordSources &) = delete;
    RecordSources &operator=(const RecordSources &) = delete;

    // The files, the plan and --set read and checked on the file's record or the defaults;
    // a failure is said and its exit status returned.
    int load(CommandRun &run);
    // The checks again with the plan's row for `serial`: a module with no row, or a row with a
    // bad value, is refused before any module is written.
    int checkFor(CommandRun &run, std::uint32_t serial) const;
    // The record write would send to the session's module, as OpenForWrite composes it.
    int prepare(CommandRun &run, ModuleSession &session, PreparedRecord &prepared) const;

  private:
    std::unique_ptr<RecordSource> source_;
};

// Reads the module's configuration over `record` (the bytes a read does not bring keep
// their values); the result's header names the appware too, and its members the MAC address.
ConversationResult ReadModuleConfig(CommandRun &run, ModuleSession &session, ServerConfig &record,
                                    std::optional<IdentityReply> *identity = nullptr);

} // namespace talvorn::cli
