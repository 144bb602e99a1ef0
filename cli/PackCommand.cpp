#include "cli/CommandRun.h"
#include "cli/ImageCommands.h"
#include "webimage/PageImageContents.h"
#include "webimage/WebImage.h"

#include <QFileInfo>
#include <QSaveFile>

namespace talvorn::cli {
namespace {

bool saveImage(const QString &fileName, const WebImage &image, QString &reason) {
    const QFileInfo target(fileName);
    // Never put a plain file in place of a folder, a device or a pipe.
    if (target.exists() && !target.isFile()) {
        reason = QStringLiteral("is not a plain file");
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(image.bytes.data()), image.size()) !=
            image.size() ||
        !file.commit()) {
        reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

int PackCommand(const Options &options, CliEnvironment &environment) {
    WebImage image;
    // The same steps as download FOLDER, so the file is the image download would send.
    if (const int exit = BuildFolderImage(options.folder, environment, image))
        return exit;
    QString reason;
    if (!saveImage(options.outputFile, image, reason)) {
        ImageError(environment, options.outputFile,
                   QStringLiteral("cannot save the image: ") + reason);
        return kExitFile;
    }
    // The bundled packer's image says how many files it holds; another packer's may not.
    const PageImageContents contents =
        ParsePageImage(std::span(image.bytes.data(), image.bytes.size()));
    if (options.json) {
        QString text = QStringLiteral("{\n  \"folder\": %1,\n  \"image\": %2,\n  \"size\": %3")
                           .arg(JsonToken(options.folder), JsonToken(options.outputFile))
                           .arg(image.size());
        if (contents.ok())
            text += QStringLiteral(",\n  \"files\": %1").arg(contents.files.size());
        environment.out(text + QStringLiteral("\n}\n"));
    } else if (!options.quiet) {
        environment.out(contents.ok() ? QStringLiteral("Packed %1, %2 bytes, into %3\n")
                                            .arg(FilesText(contents.files.size()))
                                            .arg(image.size())
                                            .arg(options.outputFile)
                                      : QStringLiteral("Packed %1 bytes into %2\n")
                                            .arg(image.size())
                                            .arg(options.outputFile));
    }
    return kExitDone;
}

int RunPack(CommandRun &run) {
    return PackCommand(run.options(), run.environment());
}

} // namespace talvorn::cli
