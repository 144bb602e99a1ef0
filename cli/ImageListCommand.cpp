/*
 * Lists the files inside a packed image, as text columns or as one JSON object. ImageListCommand
 * reads the image with ReadPageImage and reports an unreadable or malformed one through ImageError
 * with kExitFile. Otherwise it prints each file's size and name in the image's order, then the
 * totals and whether the image is within kMaxImageSize. RunImageList passes a CommandRun's options
 * and environment to it.
 */
#include "cli/CommandRun.h"
#include "cli/ImageCommands.h"
#include "webimage/PageImageContents.h"
#include "webimage/WebImage.h"

#include <algorithm>

namespace talvorn::cli {
namespace {

// Names come from a file: a control character is shown as '?' so it cannot steer the
// terminal.
QString printable(const QString &name) {
    QString text = name;
    // Each UTF-16 unit in the Other_Control category, such as tab, newline or escape, becomes '?';
    // every other character passes unchanged.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

} // namespace

int ImageListCommand(const Options &options, CliEnvironment &environment) {
    const PageImageContents contents = ReadPageImage(options.imageFile);
    if (!contents.ok()) {
        ImageError(environment, options.imageFile, contents.error);
        return kExitFile;
    }
    // An image of exactly kMaxImageSize bytes still fits. Only a larger one gets "fits-module":
    // false or the over-limit note.
    const bool fitsModule = contents.imageSize <= kMaxImageSize;
    if (options.json) {
        QString text =
            QStringLiteral("{\n  \"image\": %1,\n  \"size\": %2,\n  \"fits-module\": %3,\n"
                           "  \"files\": [")
                .arg(JsonToken(options.imageFile))
                .arg(contents.imageSize)
                .arg(fitsModule ? QStringLiteral("true") : QStringLiteral("false"));
        // Every entry but the first is preceded by a comma. Names go through JsonToken for JSON
        // escaping rather than through printable. With no files, the array closes right after "[".
        for (std::size_t i = 0; i < contents.files.size(); ++i)
            text += QStringLiteral("%1\n    {\"name\": %2, \"size\": %3}")
                        .arg(i ? QStringLiteral(",") : QString(), JsonToken(contents.files[i].name))
                        .arg(contents.files[i].size);
        text += contents.files.empty() ? QStringLiteral("]\n}\n") : QStringLiteral("\n  ]\n}\n");
        environment.out(text);
        return kExitDone;
    }
    qint64 largest = 0;
    for (const PageImageEntry &file : contents.files)
        largest = std::max(largest, file.size);
    // The size column is as wide as the largest size's digits, but never narrower than "SIZE". A
    // largest file of 123456 bytes gives 6; one of 512 gives 4.
    const qsizetype width = std::max<qsizetype>(4, QString::number(largest).size());
    QString text = QStringLiteral("SIZE").rightJustified(width) + QStringLiteral("  NAME\n");
    for (const PageImageEntry &file : contents.files)
        text += QString::number(file.size).rightJustified(width) + QStringLiteral("  ") +
                printable(file.name) + QLatin1Char('\n');
    text += QStringLiteral("%1, %2 bytes in the image")
                .arg(FilesText(contents.files.size()))
                .arg(contents.imageSize);
    if (!fitsModule)
        text +=
            QStringLiteral(" (over the module's %1 bytes: download refuses it)").arg(kMaxImageSize);
    environment.out(text + QLatin1Char('\n'));
    return kExitDone;
}

int RunImageList(CommandRun &run) {
    return ImageListCommand(run.options(), run.environment());
}

} // namespace talvorn::cli
