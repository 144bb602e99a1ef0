#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace talvorn::cli {

struct Options;
class CommandRun;

// The commands by name, for the options that belong to some of them and for tests.
enum class Command {
    None,
    Help,
    List,
    Read,
    Write,
    TimeRead,
    TimeSet,
    Download,
    Diff,
    Pack,
    ImageList,
};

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
// runner know of it.
struct CommandInfo {
    Command command = Command::None;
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

// The entry of a command; null for Command::None.
const CommandInfo *FindCommand(Command command);

// "time set"; empty for Command::None.
QString CommandName(Command command);

// The first words of two-word commands ("time", "image").
QStringList CommandGroups();

} // namespace talvorn::cli
