/*
 * POSIX versions: arguments come from argv as given, and new files are opened with fopen's
 * exclusive "x" mode.
 */
#include "tools/packer/PackerPlatform.h"

namespace talvorn::pages {

std::vector<std::string> programArguments(int argc, char **argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

std::FILE *createNewFile(const std::filesystem::path &path) {
    return std::fopen(path.c_str(), "wbx");
}

} // namespace talvorn::pages
