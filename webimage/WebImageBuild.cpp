/*
 * Builds the page image by running the bundled packer on the source folder, and supplies the texts
 * its error boxes and log show. BuildWebImage checks the source folder, deletes the previous
 * image, starts the packer through the given ProcessStarter, logs a failed run, then checks the
 * size of the image written. The small helpers build the packer's path, arguments and file names
 * and the messages, so callers and tests can use the same strings.
 */
#include "webimage/WebImageBuild.h"

#include "base/RegularFile.h"
#include "pagesimage/PagesImage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <system_error>

namespace talvorn {

bool FolderExists(const QString &path) {
    // QFileInfo::isDir follows links, so a link to a folder is the folder.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString PackerPath(const QString &programFolder) {
    return programFolder + QStringLiteral("/MPFS2.exe");
}

QString PackerOperands(const QString &sourceFolder, const QString &tempFolder) {
    const QChar quote = QLatin1Char('"');
    // For source "C:/src" and temp "C:/tmp/", this gives "C:/src" "C:/tmp///" "Pages.bin", with
    // each part in quotes, all in one string.
    return quote + sourceFolder + QStringLiteral("\" ") + quote + tempFolder +
           QStringLiteral("//\"") + QStringLiteral(" \"Pages.bin\"");
}

QStringList PackerArguments(const QString &packerPath, const QString &operands) {
    // Three arguments: the path again as the program's own name, the switch, then the whole
    // operand string as one argument.
    return {packerPath, QStringLiteral("/b"), operands};
}

QString ImageFileName(const QString &tempFolder) {
    // For "C:/tmp/", this gives "C:/tmp//Pages.bin".
    return tempFolder + QStringLiteral("/Pages.bin");
}

QString StartFailureText(int error) {
    switch (error) {
    case E2BIG:
        return QStringLiteral("Arg list too long");
    case EINVAL:
        return QStringLiteral("Invalid argument");
    case ENOENT:
        return QStringLiteral("Path or file name not found");
    case ENOEXEC:
        return QStringLiteral("Exec format error");
    case ENOMEM:
        return QStringLiteral("Not enough memory");
    default:
        // Any errno value without a fixed text gets the standard library's generic description.
        return QString::fromStdString(std::generic_category().message(error));
    }
}

QString ImageTooLargeText(qint64 size) {
    // The limit is written into the text, so it does not change with kMaxImageSize.
    return QStringLiteral("Image size is too large - Maximum 131000 bytes\rFile size is ") +
           QString::number(size) + QStringLiteral(" bytes");
}

QString QuoteInFolderText() {
    return QStringLiteral("The source folder name contains the character \" (double quote), "
                          "which cannot be passed to the packer.\nRename the folder or choose "
                          "another one.");
}

QString EmptyFolderText() { return QStringLiteral("Source Directory is empty"); }

QStringList PackerFailureLines(const ProcessOutcome &outcome) {
    // A packer that never started, or that exited with status 0, adds nothing to the log.
    if (!outcome.failed())
        return {};
    QStringList lines{
        outcome.endedBySignal
            ? QStringLiteral("MPFS2.exe was ended by signal %1").arg(outcome.exitStatus)
            : QStringLiteral("MPFS2.exe ended with exit status %1").arg(outcome.exitStatus)};
    // Turning '\r' into '\n' splits on both "\r\n" and a lone '\r'. Skipping empty parts drops the
    // blank entries this creates: "a\r\nb" becomes "a\n\nb", then ["a", "b"].
    const QStringList output =
        QString::fromLocal8Bit(outcome.errorOutput)
            .replace(QLatin1Char('\r'), QLatin1Char('\n'))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // At most kPackerErrorLines (10) output lines follow the status line, so the log gets at most
    // 11 lines.
    for (const QString &line : output.first(std::min<qsizetype>(output.size(), kPackerErrorLines)))
        lines << line;
    return lines;
}

WebImageBuildResult BuildWebImage(const WebImageSources &sources, ProcessStarter &starter,
                                  Frontend &frontend) {
    // Each refusal shows its box first, then returns a result that carries only the reason.
    auto fail = [&frontend](WebImageBuildFailure failure, const QString &text) {
        frontend.showError(text);
        return WebImageBuildResult{failure};
    };
    if (!FolderExists(sources.sourceFolder))
        return fail(WebImageBuildFailure::FolderMissing,
                    QStringLiteral("Source Directory does not exist"));
    // The operands are quoted with it, so no quoting could carry it to the packer whole.
    if (sources.sourceFolder.contains(QLatin1Char('"')))
        return fail(WebImageBuildFailure::QuoteInFolderName, QuoteInFolderText());
    // The module replaces its pages with whatever image it gets: an image of no files
    // would wipe them.
    if (!pages::holdsPages(QFileInfo(sources.sourceFolder).filesystemFilePath()))
        return fail(WebImageBuildFailure::FolderEmpty, EmptyFolderText());
    const QString packer = PackerPath(sources.programFolder);
    const QString operands = PackerOperands(sources.sourceFolder, sources.tempFolder);
    // An image of an earlier run must not pass for this one when the packer writes none.
    QFile::remove(ImageFileName(sources.tempFolder));
    // The packer path is both the program started and argument 0.
    const ProcessOutcome outcome = starter.startAndWait(packer, PackerArguments(packer, operands));
    if (!outcome.started())
        return fail(WebImageBuildFailure::PackerNotStarted, StartFailureText(outcome.startError));
    // The packer's own reason, so a missing image is not the user's only clue.
    for (const QString &line : PackerFailureLines(outcome))
        frontend.addLogLine(line);
    QFile image(ImageFileName(sources.tempFolder));
    if (!OpenRegularFileForReading(image))
        return {};
    // The size comes from the opened file: an image of 131000 bytes passes, and one of 131001
    // bytes is refused.
    const qint64 size = image.size();
    if (size > kMaxImageSize)
        return fail(WebImageBuildFailure::ImageTooLarge, ImageTooLargeText(size));
    // The contents are not checked here; ReadWebImage checks the size again and refuses an empty
    // image when it loads it.
    return {};
}

} // namespace talvorn
