#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace talvorn::cli {

struct Options;
class CommandRun;

// What a command takes besides options: each kind has its field in Options and its
// completion (files of some endings, folders, command names).
enum class OperandKind { None, ConfigFile, Folder, ImageFile, CommandName };

struct Operands {
    OperandKind kind = OperandKind::None;
    int min = 0;
    int max = 0;
    QString noun = {};  // "file": "write takes one file"
    QString needs = {}; // said when fewer than min are given: "image list needs an image FILE"
};

// One command: everything the parser, the help, the manual page, the completions and the
// runner know of it. A command is known by its entry, and named by its words.
struct CommandInfo {
    QString name = {};    // "time set": the words as typed
    QString summary = {}; // one line, for --help's list and the completions
    QString usage = {};   // help COMMAND: the usage lines and what the command does
    QString manual = {};  // the manual page's paragraph on it, in roff
    Operands operands = {};
    // What the option table cannot say alone (an option that needs another, two that
    // clash): the usage error, or empty. Runs once the operands are in their fields.
    std::function<QString(const Options &)> check = {};
    int (*handler)(CommandRun &) = nullptr; // none: help, answered before any run
    bool needsModule = false; // the bus, a simulated module and a trace are set up first
};

const std::vector<CommandInfo> &CommandTable();

// The words of the one command the parser itself answers, before any other is looked at.
inline constexpr const char *kHelpCommand = "help";

// Whether this is help's entry; false for none.
bool IsHelp(const CommandInfo *command);

// The entry of the command with these words ("time set"); null when there is none.
const CommandInfo *FindCommand(const QString &words);

// "time set"; empty for none.
QString CommandName(const CommandInfo *command);

// The first words of two-word commands ("time", "image").
QStringList CommandGroups();

} // namespace talvorn::cli
