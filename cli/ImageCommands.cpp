#include "cli/ImageCommands.h"

#include "cli/TerminalFrontend.h"

#include "protocol/Frontend.h"
#include "webimage/PageImageContents.h"
#include "webimage/ProcessStarter.h"
#include "webimage/WebImage.h"
#include "webimage/WebImageBuild.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace talvorn::cli {
namespace {

// The image build reports through boxes and log lines; with no window, the first error is
// the command's message and the log (the packer's own reason) follows it.
class PackFrontend final : public Frontend {
  public:
    QStringList errors;
    QStringList log;

    void addLogLine(const QString &line) override { log << line; }
    void clearLog() override {}
    void showError(const QString &text) override { errors << text; }
    void showInformation(const QString &) override {}
    void showProgress(std::int64_t, std::int64_t) override {}
    void hideProgress() override {}
};

} // namespace

// A JSON value as one compact token, for output laid out by hand.
QString JsonToken(const QJsonValue &value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// "1 file", "2 files".
QString FilesText(std::size_t count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("file")
                                                             : QStringLiteral("files"));
}

void ImageError(CliEnvironment &environment, const QString &subject, const QString &message) {
    // One line per error, a box's lines joined as sentences.
    environment.err(QStringLiteral("talvorn-cli: ") + subject + QStringLiteral(": ") +
                    OneLine(message) + QLatin1Char('\n'));
}

QString FileReadProblem(const QString &fileName) {
    const QFileInfo info(fileName);
    if (!info.exists())
        return QStringLiteral("No such file or directory");
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (!info.isFile())
        return QStringLiteral("is not a plain file");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return {};
}

int BuildFolderImage(const QString &folder, CliEnvironment &environment, WebImage &image) {
    // A folder of this run's own for the packer: the system's temporary folder is shared.
    QTemporaryDir work(environment.tempFolder + QStringLiteral("talvorn-cli-XXXXXX"));
    if (!work.isValid()) {
        ImageError(environment, environment.tempFolder,
                   QStringLiteral("cannot make a working folder: ") + work.errorString());
        return kExitFile;
    }
    const QString tempFolder = work.path() + QLatin1Char('/');
    ProcessStarter &starter =
        environment.processStarter ? *environment.processStarter : systemProcessStarter();
    PackFrontend frontend;
    const WebImageBuildResult built =
        BuildWebImage({folder, environment.programFolder, tempFolder}, starter, frontend);
    if (built && LoadWebImage(ImageFileName(tempFolder), image, frontend))
        return kExitDone;
    QString message = frontend.errors.value(0);
    if (built.failure == WebImageBuildFailure::FolderMissing && QFileInfo(folder).isFile())
        message += QStringLiteral(": it is a file; to download a packed image give --image %1")
                       .arg(folder);
    else if (built && !frontend.log.isEmpty())
        // The packer failed and wrote no image: its own reason, not "Cannot open file".
        message = frontend.log.join(QStringLiteral(": "));
    ImageError(environment, folder, message);
    return kExitFile;
}

int LoadImageFile(const QString &fileName, bool anyFormat, CliEnvironment &environment,
                  WebImage &image) {
    PackFrontend frontend;
    WebImage loaded;
    if (LoadWebImage(fileName, loaded, frontend)) {
        // Any file of a fitting size would load; only a well-formed image is worth a module's
        // flash, so it is checked as image list checks it, unless the user says the module
        // takes another packer's format.
        const PageImageContents contents =
            ParsePageImage(std::span(loaded.bytes.data(), loaded.bytes.size()));
        if (!anyFormat && !contents.ok()) {
            ImageError(environment, fileName,
                       QStringLiteral("%1; nothing was sent (--any-format sends an image of "
                                      "another packer)")
                           .arg(contents.error));
            return kExitFile;
        }
        image = std::move(loaded);
        return kExitDone;
    }
    QString message = frontend.errors.value(0);
    if (const QString problem = FileReadProblem(fileName); !problem.isEmpty())
        message += QStringLiteral(": ") + problem;
    ImageError(environment, fileName, message);
    return kExitFile;
}

} // namespace talvorn::cli
