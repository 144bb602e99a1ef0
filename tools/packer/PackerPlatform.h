#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// What the packer needs from the system it runs on.
namespace talvorn::pages {

// The arguments after the program's own name, as UTF-8 texts. On Windows they are cut from
// the command line exactly as the starter gave it (see splitCommandTail), since the C run
// time's own splitting would take a backslash before a quote for an escape and would turn
// names outside the ANSI code page into '?'.
std::vector<std::string> programArguments(int argc, char **argv);

// Creates a new file for writing in binary mode; fails (errno EEXIST) when anything is
// already at the path, so an existing file or link is never written through.
std::FILE *createNewFile(const std::filesystem::path &path);

} // namespace talvorn::pages
