#include "cli/CommandRun.h"
#include "cli/ModulePicking.h"
#include "cli/RunConversation.h"
#include "clock/ClockConversation.h"

namespace talvorn::cli {
namespace {

// Both clock commands print what the module reports once the conversation is done.
int runClock(CommandRun &run, bool set) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    int exit = kExitDone;
    const auto session = OpenPickedModule(run, exit);
    if (!session)
        return exit;
    std::unique_ptr<ClockConversation> start;
    if (set) {
        std::function<QDateTime()> chosen = env.now;
        if (options.at)
            chosen = [at = *options.at] { return at; };
        start = std::make_unique<ClockSetConversation>(std::move(chosen));
    } else {
        start = std::make_unique<ClockReadConversation>();
    }
    auto [result, clock] = RunConversation(run, *session, std::move(start));
    if (result.exit)
        return result.exit;
    if (!clock->moduleTime()) {
        run.error(run.device(), QStringLiteral("no clock in the module's reply"));
        return kExitRefused;
    }
    const ModuleTime &moduleTime = *clock->moduleTime();
    const QString shown =
        QDateTime(moduleTime.date, moduleTime.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (options.json) {
        std::vector<JsonMember> members = std::move(result.header);
        members.push_back({QStringLiteral("set"), set});
        members.push_back({QStringLiteral("time"), shown});
        env.out(QString::fromUtf8(OrderedJson(members)));
        return kExitDone;
    }
    env.out(shown + QLatin1Char('\n'));
    return kExitDone;
}

} // namespace

// time read: the module's clock.
int RunTimeRead(CommandRun &run) {
    return runClock(run, false);
}

// time set: the computer's clock, or --at, set on the module; then what it reports.
int RunTimeSet(CommandRun &run) {
    return runClock(run, true);
}

} // namespace talvorn::cli
