#include "cli/ModuleList.h"

#include "cli/ModuleConversation.h"
#include "cli/TerminalFrontend.h"
#include "device/DeviceLink.h"

#include <QRegularExpression>

namespace talvorn::cli {
namespace {

std::optional<unsigned> revisionOf(const std::string &hardwareId) {
    static const QRegularExpression revision(QStringLiteral("rev_([0-9a-f]{4})"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = revision.match(QString::fromStdString(hardwareId));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toUInt(nullptr, 16);
}

// Says nothing: the exchange's words are read back from the conversation.
class SilentFrontend final : public Frontend {
  public:
    void addLogLine(const QString &) override {}
    void clearLog() override {}
    void showError(const QString &) override {}
    void showInformation(const QString &) override {}
    void showConfigRecord() override {}
    void showMacAddress(const QString &) override {}
    void setProgressVisible(bool) override {}
    void setProgressPosition(int) override {}
};

} // namespace

std::vector<ModuleEntry> ListModules(HidBus &bus) {
    std::vector<ModuleEntry> modules;
    for (const HidInterfaceInfo &info : bus.enumerate()) {
        if (info.hardwareIds.empty() ||
            !hardwareIdMatches(info.hardwareIds.front(), kMatchAnyRevision))
            continue;
        ModuleEntry entry;
        entry.path = info.path;
        entry.revision = revisionOf(info.hardwareIds.front());
        if (hardwareIdMatches(info.hardwareIds.front(), kMatchRunning))
            entry.mode = ModuleEntry::Mode::Running;
        else if (hardwareIdMatches(info.hardwareIds.front(), kMatchProgramMode))
            entry.mode = ModuleEntry::Mode::ProgramMode;
        modules.push_back(std::move(entry));
    }
    return modules;
}

void IdentifyModule(HidBus &bus, ModuleEntry &entry, std::chrono::milliseconds replyTimeout) {
    if (entry.mode == ModuleEntry::Mode::ProgramMode)
        return;
    SilentFrontend frontend;
    ModuleConversation conversation(bus, entry.path, frontend, replyTimeout);
    switch (conversation.run(kIdentifyOnly)) {
    case ModuleConversation::Outcome::Done:
        break;
    case ModuleConversation::Outcome::NoAnswer:
        entry.problem = OneLine(conversation.lastLogLine());
        return;
    default:
        // The link's own words; a permission problem is in the log line before the box.
        entry.problem = OneLine(conversation.lastLogLine().isEmpty() ? conversation.lastError()
                                                                     : conversation.lastLogLine());
        return;
    }
    if (!conversation.identity) {
        entry.problem = QStringLiteral("no identity reply");
        return;
    }
    entry.identified = true;
    entry.webServer = conversation.identity->isWebServer;
    entry.serialNumber = conversation.identity->serialNumber;
    entry.appwareVersion = conversation.identity->appwareVersion;
    if (!entry.webServer)
        entry.problem = QStringLiteral("Application is not a TALVORN Web Server");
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
    return QStringLiteral("%1").arg(*entry.revision, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace talvorn::cli
