/*
 * Runs the packer: it parses the operands, checks that the output folder exists, packs the source
 * folder, and writes the image through a randomly named temporary file that is renamed over the
 * target. When packing or writing fails, an image already at the target is removed. errorLine
 * turns a failure reason into the single printed line.
 */
#include "tools/packer/PackerRun.h"

#include "tools/packer/PackerCommandLine.h"
#include "tools/packer/PackerPlatform.h"
#include "pagesimage/PagesImage.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

namespace talvorn::pages {

namespace fs = std::filesystem;

namespace {

// Each name clash (EEXIST) moves on to a new random name; after this many clashes the write gives
// up.
constexpr int kTemporaryNameAttempts = 16;

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string errnoText() {
    return std::error_code(errno, std::generic_category()).message();
}

// symlink_status makes a link at the target be removed itself instead of followed. A folder is
// left alone, and errors are ignored.
void removeStaleImage(const fs::path &target) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (!error && fs::exists(status) && !fs::is_directory(status))
        fs::remove(target, error);
}

} // namespace

std::optional<std::string> writeFileAtomically(const fs::path &target,
                                               std::span<const std::uint8_t> bytes) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    fs::path temporary;
    FileHandle file;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file; ++attempt) {
        // The temporary file sits in the target's own folder, so the rename stays on one file
        // system. For example, Pages.bin gives a name such as ".Pages.bin.tmp-" followed by the
        // random number.
        temporary = folder / pathFromUtf8("." + utf8Text(target.filename()) + ".tmp-"
                                           + std::to_string(random()));
        file.reset(createNewFile(temporary));
        // Any error other than EEXIST is final, so no further names are tried.
        if (!file && errno != EEXIST)
            return "cannot create a file in " + utf8Text(folder) + ": " + errnoText();
    }
    if (!file)
        return "cannot create a temporary file in " + utf8Text(folder);

    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size()
                         && std::fflush(file.get()) == 0;
    // Saved before fclose can overwrite errno. The message uses the write's errno when the write
    // failed, else the errno left by fclose.
    const int writeErrno = errno;
    const bool closed = std::fclose(file.release()) == 0;
    std::error_code error;
    if (!written || !closed) {
        fs::remove(temporary, error);
        return "cannot write " + utf8Text(temporary) + ": "
               + std::error_code(written ? errno : writeErrno, std::generic_category()).message();
    }
    // rename replaces an existing target, so readers see either the old file or the complete new
    // one.
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return "cannot write " + utf8Text(target) + ": " + error.message();
    }
    return std::nullopt;
}

RunResult runPacker(const std::vector<std::string> &args) {
    const Outcome<Operands> operands = splitOperands(args);
    if (!operands.ok())
        return {kExitUsage, operands.error};
    const fs::path target = imagePath(operands.value);

    std::error_code error;
    // An error while checking counts as a missing folder. Nothing stale is removed on this path or
    // on a usage error.
    if (!fs::is_directory(target.parent_path(), error))
        return {kExitFailure, "output folder not found: " + operands.value.outputFolder};

    const Outcome<std::vector<std::uint8_t>> image = pack(pathFromUtf8(operands.value.sourceFolder));
    if (!image.ok()) {
        removeStaleImage(target);
        return {kExitFailure, image.error};
    }
    if (const auto problem = writeFileAtomically(target, image.value)) {
        removeStaleImage(target);
        return {kExitFailure, *problem};
    }
    return {};
}

// Bytes below 0x20 and 0x7F become '?', while bytes from 0x80 up are kept so UTF-8 names survive.
// For example, "a\nb" gives "MPFS2: a?b".
std::string errorLine(const std::string &reason) {
    std::string line = "MPFS2: ";
    for (const char c : reason) {
        const auto byte = static_cast<unsigned char>(c);
        line += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    return line;
}

} // namespace talvorn::pages
