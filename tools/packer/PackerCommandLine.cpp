/*
 * Turns the packer's arguments into its three operands. splitOperands drops "/b", rejects other
 * switches, cuts quoted arguments apart with splitQuoted, and then checks the count, that none is
 * empty and that the image name is plain. splitCommandTail cuts a raw Windows command line into
 * words for it. imagePath joins the output folder, with its slash runs collapsed, to the image
 * name. The UTF-8 helpers convert between operand text and paths.
 */
#include "tools/packer/PackerCommandLine.h"

#include <string_view>

namespace talvorn::pages {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "/b" or "/?" is a switch, while "/" alone or "/usr" is not, since only a slash with exactly one
// following character counts. Anything starting with '-', even "-" alone, is a switch.
bool isSwitch(std::string_view arg) {
    if (arg.size() == 2 && arg[0] == '/')
        return isAsciiLetter(arg[1]) || arg[1] == '?';
    return !arg.empty() && arg[0] == '-';
}

// Appends the quoted and bare operands of one argument; returns the problem, if any.
std::string splitQuoted(std::string_view text, std::vector<std::string> &operands) {
    // Trace: the argument "a b" c, with its quotes, gives the operands a b and c. The arguments
    // "a"b and a"b are errors, and "" gives an empty operand that splitOperands rejects later.
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == '"') {
            // There is no escape character: the next double quote always closes the operand.
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                return "unterminated quote in: " + std::string(text);
            operands.emplace_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
            // A closing quote must be followed by a blank or by the end of the text.
            if (i < text.size() && !isBlank(text[i]))
                return "unexpected text after a closing quote in: " + std::string(text);
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end]) && text[end] != '"')
            ++end;
        if (end < text.size() && text[end] == '"')
            return "quote inside an operand in: " + std::string(text);
        operands.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return {};
}

} // namespace

// Stops at the first problem it finds, returning outcome with only the error set.
Outcome<Operands> splitOperands(const std::vector<std::string> &args) {
    Outcome<Operands> outcome;
    std::vector<std::string> operands;
    for (const std::string &arg : args) {
        if (arg == "/b" || arg == "/B")
            continue;
        if (isSwitch(arg)) {
            outcome.error = "unknown switch: " + arg;
            return outcome;
        }
        // An argument with no quote stays whole, blanks included, so a separately passed C:\My
        // Pages is one operand.
        if (arg.find('"') == std::string::npos) {
            operands.push_back(arg);
            continue;
        }
        if (std::string problem = splitQuoted(arg, operands); !problem.empty()) {
            outcome.error = std::move(problem);
            return outcome;
        }
    }
    // The count is checked only after every argument has been split.
    if (operands.size() < 3) {
        outcome.error = "missing operand: expected \"<source folder>\" \"<output folder>\" "
                        "\"<image name>\"";
        return outcome;
    }
    if (operands.size() > 3) {
        outcome.error = "too many operands: " + operands[3];
        return outcome;
    }
    for (const std::string &operand : operands) {
        if (operand.empty()) {
            outcome.error = "empty operand";
            return outcome;
        }
    }
    const std::string &name = operands[2];
    // Both '/' and '\' are rejected on every system: "Pages.bin" passes, "sub/Pages.bin" does not.
    if (name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") {
        outcome.error = "image name must be a plain file name: " + name;
        return outcome;
    }
    outcome.value = {operands[0], operands[1], operands[2]};
    return outcome;
}

// Only '/' runs are collapsed, backslashes are kept. "out//" becomes "out/", joined to "Pages.bin"
// as "out/Pages.bin", and "C:\Temp\//" becomes "C:\Temp\/".
std::filesystem::path imagePath(const Operands &operands) {
    std::string folder;
    folder.reserve(operands.outputFolder.size());
    for (const char c : operands.outputFolder) {
        if (c == '/' && !folder.empty() && folder.back() == '/')
            continue;
        folder += c;
    }
    return pathFromUtf8(folder) / pathFromUtf8(operands.imageName);
}

// When the line starts with a quote that is never closed, the whole line is taken as the program
// name and no words are returned.
std::vector<std::string> splitCommandTail(std::string_view line) {
    std::size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
    }
    while (i < line.size() && !isBlank(line[i]))
        ++i;

    std::vector<std::string> words;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            ++i;
            continue;
        }
        std::string word;
        bool quoted = false;
        // Each quote toggles grouping and stays in the word; an unbalanced quote makes the rest of
        // the line one word.
        while (i < line.size() && (quoted || !isBlank(line[i]))) {
            if (line[i] == '"')
                quoted = !quoted;
            word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// The bytes are taken as char8_t units unchanged; they are not checked to be valid UTF-8.
std::filesystem::path pathFromUtf8(const std::string &text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8Text(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char *>(text.data()), text.size()};
}

} // namespace talvorn::pages
