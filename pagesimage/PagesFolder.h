#pragma once

// What the folder walk needs from the system it runs on.

#include <filesystem>
#include <system_error>
#include <vector>

namespace talvorn::pages {

// The folder in the form the system's calls take at any length: on Windows an absolute path
// with the \\?\ prefix (a path of more than 260 characters fails, or is listed wrongly,
// without it); elsewhere the path as it is.
std::filesystem::path systemFolderPath(const std::filesystem::path &folder);

// What is at `path`: with `follow`, a link's target (not_found when it dangles); without,
// the link itself. Unlike the run time's own on Windows, this works on a \\?\ path of any
// length. A missing path is not_found with no error; other failures set `error`.
std::filesystem::file_status entryStatus(const std::filesystem::path &path, bool follow,
                                         std::error_code &error);

// The entries of `folder`, each as folder / name, in the folder's own order, "." and ".."
// left out; on failure `error` is set.
std::vector<std::filesystem::path> listFolder(const std::filesystem::path &folder,
                                              std::error_code &error);

} // namespace talvorn::pages
