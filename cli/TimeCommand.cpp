#include "cli/CommandRun.h"
#include "cli/ModulePicking.h"
#include "cli/RunConversation.h"
#include "registry/ConversationRegistry.h"

namespace talvorn::cli {
namespace {

// Both clock commands print what the module reports once the conversation is done.
int runClock(CommandRun &run, const QString &name) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    int exit = kExitDone;
    const auto session = OpenPickedModule(run, exit);
    if (!session)
        return exit;
    ConversationInputs inputs;
    inputs.clock = env.now;
    if (options.at)
        inputs.clock = [at = *options.at] { return at; };
    ConversationResult result =
        RunConversation(run, *session, FindConversation(name)->make(inputs)).result;
    if (result.exit)
        return result.exit;
    if (options.json) {
        std::vector<JsonMember> members = std::move(result.header);
        for (JsonMember &member : result.members)
            members.push_back(std::move(member));
        env.out(QString::fromUtf8(OrderedJson(members)));
        return kExitDone;
    }
    env.out(result.text + QLatin1Char('\n'));
    return kExitDone;
}

} // namespace

// time read: the module's clock.
int RunTimeRead(CommandRun &run) {
    return runClock(run, QStringLiteral("time read"));
}

// time set: the computer's clock, or --at, set on the module; then what it reports.
int RunTimeSet(CommandRun &run) {
    return runClock(run, QStringLiteral("time set"));
}

} // namespace talvorn::cli
