#pragma once

#include "protocol/Frontend.h"
#include "webimage/ProcessStarter.h"
#include "webimage/WebImage.h"

#include <QString>
#include <QStringList>

namespace talvorn {

// True when `path` names an existing folder (a link to a folder counts); false when empty.
bool FolderExists(const QString &path);

// The bundled packer in the program folder.
QString PackerPath(const QString &programFolder);

// The packer's one operand argument: the source folder, the temporary folder (with its
// trailing separator and two slashes) and the file name, each in double quotes.
QString PackerOperands(const QString &sourceFolder, const QString &tempFolder);

// The packer's whole argument list, argument 0 being the packer path.
QStringList PackerArguments(const QString &packerPath, const QString &operands);

// Where the packer leaves the image. The temporary folder already ends with a separator,
// so the name holds a doubled one, which the file system accepts.
QString ImageFileName(const QString &tempFolder);

// The error box text for a packer that could not be started with this errno value.
QString StartFailureText(int error);

// "Image size is too large ..." with the size found.
QString ImageTooLargeText(qint64 size);

// The error box for a source folder whose name holds a double quote.
QString QuoteInFolderText();

// What the log says about a packer that ran but failed: one line with its exit status
// (or signal), then the first lines of its error output. Empty when it succeeded.
inline constexpr qsizetype kPackerErrorLines = 10;
QStringList PackerFailureLines(const ProcessOutcome &outcome);

struct WebImageSources {
    QString sourceFolder;  // as typed in the window
    QString programFolder; // without a trailing separator
    QString tempFolder;    // with a trailing separator
};

// The error box for a source folder with no file the packer would take: its image would
// leave the module with no pages at all.
QString EmptyFolderText();

// Why a build stopped before an image could be loaded, for callers that act on the reason
// (the command line's exit status) without reading the message.
enum class WebImageBuildFailure {
    None,
    FolderMissing,     // "Source Directory does not exist"
    QuoteInFolderName, // the packer's operands cannot carry it
    FolderEmpty,       // "Source Directory is empty"
    PackerNotStarted,  // the packer could not be started
    ImageTooLarge,     // over kMaxImageSize
};

struct WebImageBuildResult {
    WebImageBuildFailure failure = WebImageBuildFailure::None;

    // True when the image may be loaded, so `if (!BuildWebImage(...))` reads as before.
    operator bool() const { return failure == WebImageBuildFailure::None; }
};

// Checks the source folder (it exists, its name can be passed, it holds a file), runs the
// packer and waits for it, and checks the size of the image it wrote. On failure an error
// box was shown and nothing else happens. A packer that fails has its exit status and error
// output logged; a missing image passes here: loading it reports the failure.
WebImageBuildResult BuildWebImage(const WebImageSources &sources, ProcessStarter &starter,
                                  Frontend &frontend);

} // namespace talvorn
