/*
 * Runs the download command: it loads a packed image file, or packs a folder, before any module is
 * opened, so a bad image fails without touching the bus. It then opens the picked module and hands
 * the image to a DownloadConversation driven by RunConversation, which reports progress through
 * the bytesSent callback. It ends by printing either ordered JSON (the result's header, the
 * source, then the result's members) or one line naming the device and serial number.
 */
#include "cli/CommandRun.h"
#include "cli/ImageCommands.h"
#include "cli/ModulePicking.h"
#include "cli/RunConversation.h"
#include "webimage/DownloadStates.h"

namespace talvorn::cli {

// download: a folder packed, or a packed image file, downloaded with a progress bar on a
// terminal.
int RunDownload(CommandRun &run) {
    const Options &options = run.options();
    CliEnvironment &env = run.environment();
    // The image is built, loaded and checked whole before any module is touched.
    WebImage image;
    // When both are given, the folder wins, matching the branch below that builds from it.
    const QString source = options.folder.isEmpty() ? options.imageFile : options.folder;
    if (const int exit = options.folder.isEmpty()
                             ? LoadImageFile(options.imageFile, options.anyImageFormat, env, image)
                             : BuildFolderImage(options.folder, env, image))
        return exit;

    int exit = kExitDone;
    // Null on failure, with exit already set to the code to return.
    const auto session = OpenPickedModule(run, exit);
    if (!session)
        return exit;
    auto download = std::make_unique<DownloadConversation>(std::move(image));
    ConversationCall call;
    // The raw pointer is taken before the move, because download is empty once RunConversation
    // owns the conversation.
    call.bytesSent = [sending = download.get()] { return sending->bytesSent(); };
    ConversationResult result = RunConversation(run, *session, std::move(download), call).result;
    if (result.exit)
        return result.exit;
    if (options.json) {
        // JSON order: the result's header first, then "image" or "folder" with its path, then the
        // result's remaining members.
        std::vector<JsonMember> members = std::move(result.header);
        members.push_back(
            {options.folder.isEmpty() ? QStringLiteral("image") : QStringLiteral("folder"),
             source});
        for (JsonMember &member : result.members)
            members.push_back(std::move(member));
        env.out(QString::fromUtf8(OrderedJson(members)));
        return kExitDone;
    }
    run.say(result.text + QStringLiteral(" to %1 (serial number %2)")
                              .arg(run.device(), QString::number(result.serial)));
    return kExitDone;
}

} // namespace talvorn::cli
