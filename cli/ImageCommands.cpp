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
#include <QSaveFile>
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

void error(CliEnvironment &environment, const QString &subject, const QString &message) {
    // One line per error, a box's lines joined as sentences.
    environment.err(QStringLiteral("talvorn-cli: ") + subject + QStringLiteral(": ") +
                    OneLine(message) + QLatin1Char('\n'));
}

// A JSON value as one compact token, for output laid out by hand.
QString jsonToken(const QJsonValue &value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Names come from a file: a control character is shown as '?' so it cannot steer the
// terminal.
QString printable(const QString &name) {
    QString text = name;
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

// "1 file", "2 files".
QString filesText(std::size_t count) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("file")
                                                             : QStringLiteral("files"));
}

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
        error(environment, environment.tempFolder,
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
    error(environment, folder, message);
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
            error(environment, fileName,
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
    error(environment, fileName, message);
    return kExitFile;
}

int PackCommand(const Options &options, CliEnvironment &environment) {
    WebImage image;
    // The same steps as download FOLDER, so the file is the image download would send.
    if (const int exit = BuildFolderImage(options.folder, environment, image))
        return exit;
    QString reason;
    if (!saveImage(options.outputFile, image, reason)) {
        error(environment, options.outputFile, QStringLiteral("cannot save the image: ") + reason);
        return kExitFile;
    }
    // The bundled packer's image says how many files it holds; another packer's may not.
    const PageImageContents contents =
        ParsePageImage(std::span(image.bytes.data(), image.bytes.size()));
    if (options.json) {
        QString text = QStringLiteral("{\n  \"folder\": %1,\n  \"image\": %2,\n  \"size\": %3")
                           .arg(jsonToken(options.folder), jsonToken(options.outputFile))
                           .arg(image.size());
        if (contents.ok())
            text += QStringLiteral(",\n  \"files\": %1").arg(contents.files.size());
        environment.out(text + QStringLiteral("\n}\n"));
    } else if (!options.quiet) {
        environment.out(contents.ok() ? QStringLiteral("Packed %1, %2 bytes, into %3\n")
                                            .arg(filesText(contents.files.size()))
                                            .arg(image.size())
                                            .arg(options.outputFile)
                                      : QStringLiteral("Packed %1 bytes into %2\n")
                                            .arg(image.size())
                                            .arg(options.outputFile));
    }
    return kExitDone;
}

int ImageListCommand(const Options &options, CliEnvironment &environment) {
    const PageImageContents contents = ReadPageImage(options.imageFile);
    if (!contents.ok()) {
        error(environment, options.imageFile, contents.error);
        return kExitFile;
    }
    const bool fitsModule = contents.imageSize <= kMaxImageSize;
    if (options.json) {
        QString text = QStringLiteral("{\n  \"image\": %1,\n  \"size\": %2,\n  \"fits-module\": %3,\n"
                                      "  \"files\": [")
                           .arg(jsonToken(options.imageFile))
                           .arg(contents.imageSize)
                           .arg(fitsModule ? QStringLiteral("true") : QStringLiteral("false"));
        for (std::size_t i = 0; i < contents.files.size(); ++i)
            text += QStringLiteral("%1\n    {\"name\": %2, \"size\": %3}")
                        .arg(i ? QStringLiteral(",") : QString(),
                             jsonToken(contents.files[i].name))
                        .arg(contents.files[i].size);
        text += contents.files.empty() ? QStringLiteral("]\n}\n") : QStringLiteral("\n  ]\n}\n");
        environment.out(text);
        return kExitDone;
    }
    qint64 largest = 0;
    for (const PageImageEntry &file : contents.files)
        largest = std::max(largest, file.size);
    const qsizetype width = std::max<qsizetype>(4, QString::number(largest).size());
    QString text = QStringLiteral("SIZE").rightJustified(width) + QStringLiteral("  NAME\n");
    for (const PageImageEntry &file : contents.files)
        text += QString::number(file.size).rightJustified(width) + QStringLiteral("  ") +
                printable(file.name) + QLatin1Char('\n');
    text += QStringLiteral("%1, %2 bytes in the image")
                .arg(filesText(contents.files.size()))
                .arg(contents.imageSize);
    if (!fitsModule)
        text += QStringLiteral(" (over the module's %1 bytes: download refuses it)").arg(kMaxImageSize);
    environment.out(text + QLatin1Char('\n'));
    return kExitDone;
}

} // namespace talvorn::cli
