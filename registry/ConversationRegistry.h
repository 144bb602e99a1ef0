#pragma once

#include "config/ServerConfig.h"
#include "protocol/Conversation.h"
#include "protocol/ModuleSide.h"
#include "webimage/WebImage.h"

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace talvorn {

// What a conversation may be made from; each takes only what it needs.
struct ConversationInputs {
    ServerConfig record;              // read: the record it reads over; write: what it sends
    std::function<QDateTime()> clock; // time set: the clock it sets the module to
    WebImage image;                   // download: at least one byte
};

// One member of a result's JSON object, in the order a front end prints them.
struct ResultMember {
    QString key;
    QJsonValue value;
};

// Everything the front ends and the tests need of one conversation.
struct ConversationKind {
    // The command words that name it ("read", "time set", ...).
    QString name;
    std::function<std::unique_ptr<Conversation>(const ConversationInputs &)> make;
    // Every state it may be in, its first state first.
    std::vector<std::uint32_t> states;
    // Conversations of one subsystem may share states (the clock's reply step); no others.
    QString subsystem;
    // Reports a run to its result sends, start report included.
    std::function<int(const Conversation &)> reportsForResult;
    // Its result once done, as one line of text and as the members of a JSON object: the
    // conversation's own part, which a front end frames with its own (the device, the
    // serial number, the file it sent).
    std::function<QString(const Conversation &)> resultText;
    std::function<std::vector<ResultMember>(const Conversation &)> resultJson;
    // What a run stopped between two exchanges leaves on the module.
    QString stopLeaves;
    // The module's side of it, which the simulated module answers with.
    const ModuleSide *moduleSide = nullptr;
};

// Every conversation, the identity alone first.
std::span<const ConversationKind> Conversations();

// The conversation of that name; null when there is none.
const ConversationKind *FindConversation(const QString &name);

// The kind `conversation` is one of, told by its first state; null for one the registry
// does not list.
const ConversationKind *KindOf(const Conversation &conversation);

// What `conversation` leaves on the module when it is cut off after its start report (a
// stop, no reply, a lost link) and what to do; empty for one the registry does not list.
QString CutOffLeaves(const Conversation &conversation);

// The module's side that answers `letter`; null when no conversation sends it.
const ModuleSide *ModuleSideFor(std::uint8_t letter);

} // namespace talvorn
