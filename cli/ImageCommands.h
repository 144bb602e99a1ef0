#pragma once

#include "cli/CliEnvironment.h"
#include "cli/CliOptions.h"

#include <QJsonValue>

#include <cstddef>

namespace talvorn {
struct WebImage;
}

namespace talvorn::cli {

// Packs FOLDER with the bundled packer into `image`, with every check download and pack
// share, in a working folder of this run's own. On failure the reason is on standard error
// (the packer's own words when it failed; a plain file named as a folder gets a pointer to
// --image) and the exit status is returned; kExitDone on success.
int BuildFolderImage(const QString &folder, CliEnvironment &environment, WebImage &image);

// Loads a packed image FILE as download --image does, and unless `anyFormat` checks it is a
// well-formed image of the bundled packer; on failure the reason, with the system's words
// for a file that cannot be opened, is on standard error.
int LoadImageFile(const QString &fileName, bool anyFormat, CliEnvironment &environment,
                  WebImage &image);

// Why a file cannot be read, in the system's words ("No such file or directory"), or
// empty when it can.
QString FileReadProblem(const QString &fileName);

// "talvorn-cli: SUBJECT: message" on standard error, the message on one line.
void ImageError(CliEnvironment &environment, const QString &subject, const QString &message);

// A JSON value as one compact token, for output laid out by hand.
QString JsonToken(const QJsonValue &value);

// "1 file", "2 files".
QString FilesText(std::size_t count);

// pack FOLDER -o FILE: builds the image exactly as download FOLDER does (the same packer in
// the program folder, the same checks of the folder and of the image) and saves it to FILE
// whole or not at all. No module is involved. Exit 0, or 4 when the folder, the packer or
// the file fails, with the reason on standard error.
int PackCommand(const Options &options, CliEnvironment &environment);

// image list FILE: the files inside an image with their sizes, in the image's order, then
// the totals; --json prints one object. Exit 0, or 4 for a file that cannot be read or is
// not a whole, well-formed image.
int ImageListCommand(const Options &options, CliEnvironment &environment);

} // namespace talvorn::cli
