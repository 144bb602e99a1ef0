#pragma once

#include "pagesimage/PagesImage.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The packer's command line. The utility passes "/b" and then ONE argument holding three
// double-quoted operands separated by blanks:
//   "<source folder>" "<output folder>//" "Pages.bin"
// The operands may also come as separate arguments, quoted or not.
namespace talvorn::pages {

struct Operands {
    std::string sourceFolder;
    std::string outputFolder;
    std::string imageName;

    bool operator==(const Operands &) const = default;
};

// Splits the arguments after the program path into the three operands.
// - "/b" (or "/B", binary image output) is accepted and has no further effect. Any other
//   switch ("/" and one letter, or anything starting with "-") is an error; a root folder
//   with a one-letter name must therefore be quoted.
// - An argument holding a double quote is split into operands: each is either between
//   double quotes (blanks inside are kept) or a run of non-blank characters; blanks between
//   operands are skipped. An argument without a double quote is one operand as it stands.
// - Exactly three non-empty operands must result, and the image name must be a plain file
//   name (no folder separator, not "." or "..").
Outcome<Operands> splitOperands(const std::vector<std::string> &args);

// The arguments of a Windows command line, after the program's name: blank-separated words,
// where double quotes group blanks into a word and stay part of it; a backslash is an
// ordinary character. The program's name runs to the next quote when the line starts with
// one, else to the first blank, as Windows itself reads it.
//   C:\Prog\MPFS2.exe /b "C:\My Pages\" "C:\Temp\//" "Pages.bin"
// gives /b, "C:\My Pages\", "C:\Temp\//" and "Pages.bin", quotes included.
std::vector<std::string> splitCommandTail(std::string_view commandLine);

// A path from UTF-8 text, the operands' encoding on every system.
std::filesystem::path pathFromUtf8(const std::string &text);
// A path's name as UTF-8 text, for messages.
std::string utf8Text(const std::filesystem::path &path);

// The image file: the output folder, with runs of '/' collapsed (the utility appends "//"),
// then the image name.
std::filesystem::path imagePath(const Operands &operands);

} // namespace talvorn::pages
