#pragma once

#include "cli/CliOptions.h"
#include "cli/CliRunner.h"

namespace talvorn::cli {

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
