/*
 * Finds module interfaces on a bus, asks each who it is, and turns the resulting entries into
 * short texts. ListModules keeps, in the bus's order, each interface whose first hardware ID
 * matches any revision, and derives its revision and mode from that ID. IdentifyModule runs an
 * IdentityConversation through a BlockingDriver on a SingleDeviceBus limited to the entry's path,
 * with a frontend that shows nothing, and writes the identity or the reason for its absence into
 * the entry. A stopped exchange leaves the entry as it was, so asked() stays false for it. The
 * remaining functions only format entry fields.
 */
#include "modules/ModuleListing.h"

#include "protocol/BlockingDriver.h"
#include "device/ModuleConnection.h"
#include "device/SingleDeviceBus.h"

#include <algorithm>
#include <cctype>

namespace talvorn {
namespace {

// "rev_" and four hex digits, in any case. Read by hand: the listing runs on the watch's
// worker thread, and a regular expression matched there leaves thread-local state whose
// clean-up at the thread's end crashes MinGW builds.
std::optional<unsigned> revisionOf(const std::string &hardwareId) {
    std::string lowered = hardwareId;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The search restarts one past each "rev_", so one followed by non-hex text does not end it;
    // "x&REV_0a1F" is lowered to "x&rev_0a1f" and gives 0x0A1F.
    for (auto at = lowered.find("rev_"); at != std::string::npos;
         at = lowered.find("rev_", at + 1)) {
        // Near the end of the text substr yields fewer than four characters, which the size check
        // rejects.
        const std::string digits = lowered.substr(at + 4, 4);
        if (digits.size() == 4 && std::all_of(digits.begin(), digits.end(), [](unsigned char c) {
                return std::isxdigit(c) != 0;
            }))
            return unsigned(std::stoul(digits, nullptr, 16));
    }
    return std::nullopt;
}

// Asking who a module is shows nothing: the entry says what came of it.
class SilentFrontend final : public Frontend {
  public:
    void addLogLine(const QString &) override {}
    void clearLog() override {}
    void showError(const QString &) override {}
    void showInformation(const QString &) override {}
    void showProgress(std::int64_t, std::int64_t) override {}
    void hideProgress() override {}
};

// "\r\n" becomes two spaces, so a multi-line message fits one list line.
QString oneLine(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

std::vector<ModuleEntry> ListModules(HidBus &bus) {
    std::vector<ModuleEntry> modules;
    for (const HidInterfaceInfo &info : bus.enumerate()) {
        // Interfaces with no hardware ID, or a first ID that names no module, are left out.
        if (info.hardwareIds.empty() ||
            !hardwareIdMatches(info.hardwareIds.front(), kMatchAnyRevision))
            continue;
        ModuleEntry entry;
        entry.path = info.path;
        entry.simulated = info.simulated;
        entry.revision = revisionOf(info.hardwareIds.front());
        // A module that matches neither the running nor the program-mode pattern keeps
        // Mode::Other.
        if (hardwareIdMatches(info.hardwareIds.front(), kMatchRunning))
            entry.mode = ModuleEntry::Mode::Running;
        else if (hardwareIdMatches(info.hardwareIds.front(), kMatchProgramMode))
            entry.mode = ModuleEntry::Mode::ProgramMode;
        modules.push_back(std::move(entry));
    }
    return modules;
}

void IdentifyModule(HidBus &bus, ModuleEntry &entry, std::chrono::milliseconds replyTimeout,
                    const std::atomic<int> *stop) {
    // A module in program mode is never sent anything; its entry stays unasked.
    if (entry.mode == ModuleEntry::Mode::ProgramMode)
        return;
    SilentFrontend quiet;
    // Only that module is searched for: one unplugged meanwhile is not swapped for another.
    SingleDeviceBus only(bus, entry.path);
    BlockingDriver driver(only, quiet, replyTimeout);
    driver.setStopRequest(stop);
    const auto [outcome, identify] = driver.run(std::make_unique<IdentityConversation>());
    if (outcome.failure == ConversationFailure::Stopped)
        return; // not asked after all
    // An identity can arrive even when the conversation later fails, so an entry can be identified
    // and have a problem.
    if (const std::optional<IdentityReply> &identity = identify->identity()) {
        entry.identified = true;
        entry.webServer = identity->isWebServer;
        entry.serialNumber = identity->serialNumber;
        entry.appwareVersion = identity->appwareVersion;
    }
    if (!outcome.done()) {
        // The link's own words; a permission problem is in the detail.
        entry.problem = oneLine(outcome.detail.isEmpty() ? outcome.message : outcome.detail);
        entry.inUse = outcome.failure == ConversationFailure::InUse;
        return;
    }
    // The conversation finished without an identity reply.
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

QString ModuleStateWord(const ModuleEntry &entry) {
    if (entry.mode == ModuleEntry::Mode::ProgramMode)
        return QStringLiteral("program mode");
    if (entry.inUse)
        return QStringLiteral("busy");
    if (!entry.problem.isEmpty())
        return QStringLiteral("unavailable");
    return {};
}

QString RevisionText(const ModuleEntry &entry) {
    if (!entry.revision)
        return QStringLiteral("?");
    // Four upper-case hex digits padded with zeros: 3 gives "0003", 0xa1f gives "0A1F".
    return QStringLiteral("%1").arg(*entry.revision, 4, 16, QLatin1Char('0')).toUpper();
}

QString SerialText(const ModuleEntry &entry) {
    return entry.identified ? QString::number(entry.serialNumber) : QStringLiteral("-");
}

} // namespace talvorn
