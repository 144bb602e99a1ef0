/*
 * Gives the folder walk its system calls straight from std::filesystem: paths pass unchanged,
 * status comes from status or symlink_status, and listing stops at its first error, keeping the
 * entries already gathered.
 */
#include "pagesimage/PagesFolder.h"

namespace talvorn::pages {

namespace fs = std::filesystem;

fs::path systemFolderPath(const fs::path &folder) {
    return folder;
}

fs::file_status entryStatus(const fs::path &path, bool follow, std::error_code &error) {
    return follow ? fs::status(path, error) : fs::symlink_status(path, error);
}

std::vector<fs::path> listFolder(const fs::path &folder, std::error_code &error) {
    std::vector<fs::path> entries;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

} // namespace talvorn::pages
