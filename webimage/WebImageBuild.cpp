#include "webimage/WebImageBuild.h"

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
    return quote + sourceFolder + QStringLiteral("\" ") + quote + tempFolder +
           QStringLiteral("//\"") + QStringLiteral(" \"Pages.bin\"");
}

QStringList PackerArguments(const QString &packerPath, const QString &operands) {
    return {packerPath, QStringLiteral("/b"), operands};
}

QString ImageFileName(const QString &tempFolder) {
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
        return QString::fromStdString(std::generic_category().message(error));
    }
}

QString ImageTooLargeText(qint64 size) {
    return QStringLiteral("Image size is too large - Maximum 131000 bytes\rFile size is ") +
           QString::number(size) + QStringLiteral(" bytes");
}

bool BuildWebImage(const WebImageSources &sources, ProcessStarter &starter, Frontend &frontend) {
    if (!FolderExists(sources.sourceFolder)) {
        frontend.showError(QStringLiteral("Source Directory does not exist"));
        return false;
    }
    const QString packer = PackerPath(sources.programFolder);
    const QString operands = PackerOperands(sources.sourceFolder, sources.tempFolder);
    // An image of an earlier run must not pass for this one when the packer writes none.
    QFile::remove(ImageFileName(sources.tempFolder));
    if (const int failure = starter.startAndWait(packer, PackerArguments(packer, operands))) {
        frontend.showError(StartFailureText(failure));
        return false;
    }
    QFile image(ImageFileName(sources.tempFolder));
    if (!image.open(QIODevice::ReadOnly))
        return true;
    const qint64 size = image.size();
    if (size > kMaxImageSize) {
        frontend.showError(ImageTooLargeText(size));
        return false;
    }
    return true;
}

} // namespace talvorn
