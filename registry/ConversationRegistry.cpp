/*
 * Builds the table of every conversation kind once and answers lookups in it by command name, by a
 * conversation's first state and by the report letter a module side answers. Each entry pairs a
 * factory that makes the conversation from ConversationInputs with the states it may take, the
 * reports a run to its result sends, its result as text and as JSON members, and what a cut-off
 * run leaves on the module. The result functions cast the conversation to the class their own
 * factory made, so an entry's functions must only be handed conversations that entry made. Each
 * lookup walks the table in order and returns the first match, so an earlier entry wins any tie.
 */
#include "registry/ConversationRegistry.h"

#include "clock/ClockConversation.h"
#include "clock/ClockModuleSide.h"
#include "config/ConfigModuleSide.h"
#include "config/ConfigRead.h"
#include "config/ConfigWrite.h"
#include "protocol/IdentityCheck.h"
#include "webimage/DownloadModuleSide.h"
#include "webimage/DownloadStates.h"

namespace talvorn {
namespace {

const QString kNothingChanged = QStringLiteral("nothing on the module was changed");

// Each conversation's result types, for the functions below that know which one they get.
template <class C> const C &as(const Conversation &conversation) {
    // No check of the type is made: the caller must pass a conversation that really is a C.
    return static_cast<const C &>(conversation);
}

// Both ends are included: statesFrom(3, 5) gives {3, 4, 5}, and first greater than last gives an
// empty list.
std::vector<std::uint32_t> statesFrom(std::uint32_t first, std::uint32_t last) {
    std::vector<std::uint32_t> states;
    for (std::uint32_t state = first; state <= last; ++state)
        states.push_back(state);
    return states;
}

QString clockText(const Conversation &conversation) {
    const std::optional<ModuleTime> &time = as<ClockConversation>(conversation).moduleTime();
    // A clock conversation that never received the module's time gives empty text rather than a
    // date.
    if (!time)
        return {};
    return QDateTime(time->date, time->time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// One builder serves both clock commands. `sets` picks the conversation class, the JSON "set" flag
// and the cut-off text, since only a set can change the module. Both share kClockReply as their
// second state, which is why both carry the "clock" subsystem.
ConversationKind clockKind(QString name, std::uint32_t firstState, bool sets) {
    return {
        std::move(name),
        [sets](const ConversationInputs &inputs) -> std::unique_ptr<Conversation> {
            // Only a set takes inputs.clock; a read ignores the inputs.
            if (sets)
                return std::make_unique<ClockSetConversation>(inputs.clock);
            return std::make_unique<ClockReadConversation>();
        },
        {firstState, kClockReply},
        QStringLiteral("clock"),
        [](const Conversation &) { return 2; }, // start, the clock report
        clockText,
        [sets](const Conversation &c) {
            return std::vector<ResultMember>{{QStringLiteral("set"), sets},
                                             {QStringLiteral("time"), clockText(c)}};
        },
        sets ? QStringLiteral("the module's clock may or may not be set: set it again")
             : kNothingChanged,
        &ClockModuleSide(),
    };
}

std::vector<ConversationKind> makeRegistry() {
    std::vector<ConversationKind> kinds;
    kinds.push_back({
        QStringLiteral("identify"),
        [](const ConversationInputs &) { return std::make_unique<IdentityConversation>(); },
        {kIdentifyOnly},
        QStringLiteral("protocol"),
        [](const Conversation &) { return 1; },
        [](const Conversation &c) {
            // A missing identity falls back to a default IdentityReply, so the text is always
            // formed instead of failing.
            const IdentityReply identity = c.identity().value_or(IdentityReply{});
            return QStringLiteral("serial number %1, %2")
                .arg(QString::number(identity.serialNumber), identity.appwareVersion);
        },
        [](const Conversation &c) {
            const IdentityReply identity = c.identity().value_or(IdentityReply{});
            return std::vector<ResultMember>{
                {QStringLiteral("serial"), qint64(identity.serialNumber)},
                {QStringLiteral("appware"), identity.appwareVersion}};
        },
        kNothingChanged,
        &IdentityModuleSide(),
    });
    kinds.push_back({
        QStringLiteral("read"),
        [](const ConversationInputs &inputs) {
            return std::make_unique<ConfigReadConversation>(inputs.record);
        },
        statesFrom(kReadStart, kReadDone),
        QStringLiteral("config"),
        [](const Conversation &) { return 6; }, // start, four block halves, MAC address
        [](const Conversation &c) {
            return QStringLiteral("MAC address %1")
                .arg(MacAddressText(as<ConfigReadConversation>(c).macAddress()));
        },
        [](const Conversation &c) {
            return std::vector<ResultMember>{
                {QStringLiteral("mac"),
                 MacAddressText(as<ConfigReadConversation>(c).macAddress())}};
        },
        kNothingChanged,
        &ConfigReadModuleSide(),
    });
    kinds.push_back({
        QStringLiteral("write"),
        [](const ConversationInputs &inputs) {
            return std::make_unique<ConfigWriteConversation>(inputs.record);
        },
        statesFrom(kWriteStart, kWriteDone),
        QStringLiteral("config"),
        [](const Conversation &) { return 7; }, // start, begin, four block parts, end
        [](const Conversation &) { return QStringLiteral("Wrote the configuration"); },
        [](const Conversation &) { return std::vector<ResultMember>{}; },
        QStringLiteral("the module may hold part of the new configuration: write it again"),
        &ConfigWriteModuleSide(),
    });
    kinds.push_back(clockKind(QStringLiteral("time set"), kClockSetStart, true));
    kinds.push_back(clockKind(QStringLiteral("time read"), kClockReadStart, false));
    kinds.push_back({
        QStringLiteral("download"),
        [](const ConversationInputs &inputs) {
            return std::make_unique<DownloadConversation>(inputs.image);
        },
        statesFrom(kDownloadStart, kDownloadEnd),
        QStringLiteral("webimage"),
        [](const Conversation &c) {
            // Three fixed reports plus one per image chunk, rounded up: were the chunk size 64, a
            // 130-byte image gives (130 + 63) / 64 = 3 chunks, so 6 reports.
            const std::int32_t size = as<DownloadConversation>(c).image().size();
            return 3 + (size + kImageChunkSize - 1) / kImageChunkSize; // start, begin, end
        },
        [](const Conversation &c) {
            return QStringLiteral("Downloaded %1 bytes")
                .arg(as<DownloadConversation>(c).bytesSent());
        },
        [](const Conversation &c) {
            return std::vector<ResultMember>{
                {QStringLiteral("size"), as<DownloadConversation>(c).bytesSent()}};
        },
        QStringLiteral("the module holds part of the new pages: download them again"),
        &DownloadModuleSide(),
    });
    return kinds;
}

} // namespace

std::span<const ConversationKind> Conversations() {
    // Built on the first call; a function-local static is initialised once even under concurrent
    // callers, and the span and pointers handed out stay valid for the rest of the program.
    static const std::vector<ConversationKind> kinds = makeRegistry();
    return kinds;
}

const ConversationKind *FindConversation(const QString &name) {
    for (const ConversationKind &kind : Conversations())
        if (kind.name == name)
            return &kind;
    return nullptr;
}

const ConversationKind *KindOf(const Conversation &conversation) {
    for (const ConversationKind &kind : Conversations())
        if (kind.states.front() == conversation.firstState())
            return &kind;
    return nullptr;
}

const ModuleSide *ModuleSideFor(std::uint8_t letter) {
    for (const ConversationKind &kind : Conversations())
        if (kind.moduleSide && kind.moduleSide->answers(letter))
            return kind.moduleSide;
    return nullptr;
}

QString CutOffLeaves(const Conversation &conversation) {
    const ConversationKind *kind = KindOf(conversation);
    // A conversation the registry does not list gets empty text.
    return kind ? kind->stopLeaves : QString();
}

} // namespace talvorn
