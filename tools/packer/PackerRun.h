#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The packer program apart from its entry point, so tests can drive it in-process too.
namespace talvorn::pages {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitFailure = 1, // the folders are named but the image could not be built or written
    kExitUsage = 2,   // the command line itself is wrong
};

struct RunResult {
    int exitCode = kExitSuccess;
    std::string error; // the reason, when exitCode is not kExitSuccess
};

// Packs the source folder into the image file the arguments (those after the program path)
// name. When packing or writing fails, an image file left there by an earlier run is
// removed: the utility downloads whatever Pages.bin it finds, and an old image must not
// pass for the new one.
RunResult runPacker(const std::vector<std::string> &args);

// Writes bytes to target through a new file in the same folder that is then renamed over
// it, so target is either the old file or the complete new one. Returns the problem, if any.
std::optional<std::string> writeFileAtomically(const std::filesystem::path &target,
                                               std::span<const std::uint8_t> bytes);

// The one line the packer prints for a failure: "MPFS2: " and the reason, with control
// characters (a newline in a folder name, say) shown as '?'.
std::string errorLine(const std::string &reason);

} // namespace talvorn::pages
