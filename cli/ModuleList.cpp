/*
 * Lists the modules on a HID bus and says what each one is. ListModules keeps each interface whose
 * first hardware id matches the any-revision pattern. It records the interface's path, the
 * revision read from that id and its mode. IdentifyModule can then ask one listed entry for its
 * identity through a session that shows nothing, and it fills in the identity or a problem.
 * ModeText and RevisionText turn an entry into the words of its columns.
 */
#include "cli/ModuleList.h"

#include "cli/TerminalFrontend.h"
#include "device/ModuleConnection.h"

#include <QRegularExpression>

namespace talvorn::cli {
namespace {

// Takes the four hex digits after "rev_" in any letter case, so an id ending in "REV_01A0" gives
// 0x01A0, which is 416. An id without them gives no revision.
std::optional<unsigned> revisionOf(const std::string &hardwareId) {
    static const QRegularExpression revision(QStringLiteral("rev_([0-9a-f]{4})"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = revision.match(QString::fromStdString(hardwareId));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toUInt(nullptr, 16);
}

} // namespace

std::vector<ModuleEntry> ListModules(HidBus &bus) {
    std::vector<ModuleEntry> modules;
    for (const HidInterfaceInfo &info : bus.enumerate()) {
        // Only the first hardware id counts. An interface with no ids is skipped.
        if (info.hardwareIds.empty() ||
            !hardwareIdMatches(info.hardwareIds.front(), kMatchAnyRevision))
            continue;
        ModuleEntry entry;
        entry.path = info.path;
        entry.revision = revisionOf(info.hardwareIds.front());
        // Running is tested first, so an id that matches both patterns counts as running. One that
        // matches neither keeps the mode the entry starts with.
        if (hardwareIdMatches(info.hardwareIds.front(), kMatchRunning))
            entry.mode = ModuleEntry::Mode::Running;
        else if (hardwareIdMatches(info.hardwareIds.front(), kMatchProgramMode))
            entry.mode = ModuleEntry::Mode::ProgramMode;
        modules.push_back(std::move(entry));
    }
    return modules;
}

void IdentifyModule(HidBus &bus, ModuleEntry &entry, std::chrono::milliseconds replyTimeout) {
    // A module in program mode is not asked, and its entry stays as it was listed.
    if (entry.mode == ModuleEntry::Mode::ProgramMode)
        return;
    // Nothing is shown while asking: the entry says what came of it.
    TerminalFrontend quiet([](const QString &) {});
    ModuleSession session(bus, entry.path, quiet, replyTimeout);
    const auto [outcome, identify] = session.run(std::make_unique<IdentityConversation>());
    // An identity that did arrive is kept even when the conversation then fails, so the entry may
    // have both an identity and a problem.
    if (const std::optional<IdentityReply> &identity = identify->identity()) {
        entry.identified = true;
        entry.webServer = identity->isWebServer;
        entry.serialNumber = identity->serialNumber;
        entry.appwareVersion = identity->appwareVersion;
    }
    if (!outcome.done()) {
        // The link's own words; a permission problem is in the detail.
        entry.problem = OneLine(outcome.detail.isEmpty() ? outcome.message : outcome.detail);
        return;
    }
    if (!entry.identified)
        entry.problem = QStringLiteral("no identity reply");
}

QString ModeText(ModuleEntry::Mode mode) {
    switch (mode) {
    case ModuleEntry::Mode::Running:
        return QStringLiteral("running");
    case ModuleEntry::Mode::ProgramMode:
        return QStringLiteral("program-mode");
    case ModuleEntry::Mode::Other:
        break;
    }
    return QStringLiteral("other");
}

QString RevisionText(const ModuleEntry &entry) {
    if (!entry.revision)
        return QStringLiteral("?");
    // The padding and the upper case are applied after formatting, so 416 shows as "01A0".
    return QStringLiteral("%1").arg(*entry.revision, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace talvorn::cli
