#include "base/AtomicFileWrite.h"
#include "cli/CommandRun.h"
#include "cli/ImageCommands.h"
#include "webimage/PageImageContents.h"
#include "webimage/WebImage.h"

#include <QFileInfo>

namespace talvorn::cli {
namespace {

bool saveImage(const QString &fileName, const WebImage &image, QString &reason) {
    // Never put a plain file in place of a folder, a device or a pipe.
    if (const QFileInfo target(fileName); target.exists() && !target.isFile()) {
        reason = QStringLiteral("is not a plain file");
        return false;
    }
    const FileWriteResult written = WriteFileAtomically(
        fileName, QByteArrayView(reinterpret_cast<const char *>(image.bytes.data()),
                                 qsizetype(image.size())));
    reason = written.reason;
    return written.ok;
}

// Whether `file` would land inside `folder` (or below it), where the next pack of that
// folder would pack the image into the new one.
bool isInside(const QString &file, const QString &folder) {
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    if (root.isEmpty() || parent.isEmpty())
        return false;
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    return parent.compare(root, names) == 0 ||
           parent.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'),
                             names);
}

} // namespace

int PackCommand(const Options &options, CliEnvironment &environment) {
    if (isInside(options.outputFile, options.folder)) {
        ImageError(environment, options.outputFile,
                   QStringLiteral("is inside the folder being packed, so the next pack of %1 "
                                  "would hold this image; write it outside the folder")
                       .arg(options.folder));
        return kExitUsage;
    }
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
