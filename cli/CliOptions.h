#pragma once

#include "cli/CommandTable.h"
#include "cli/SerialNumber.h"
#include "sim/SimulatedFaults.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace talvorn::cli {

// What a script can test. Documented in --help and the man page.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 1,    // a bad command line, field or value; a record that fails the checks,
                       // from whichever source (--set, JSON, a plan, a .dat)
    kExitNoModule = 2, // no module, or several and none picked
    kExitRefused = 3,  // not a module of ours, program mode, no clock, verify mismatch
    kExitFile = 4,     // a file could not be read, parsed or written (not its values)
    kExitNoAnswer = 5, // the module stopped answering or was unplugged
    kExitInUse = 6,    // another program is talking to the module
    kExitDiffers = 7,  // diff: a write would change the module's configuration
    kExitSomeFailed = 8, // provision: some modules failed, each named in the summary
};

// The form of a configuration file: the window's 168-byte .dat or read --json's JSON.
enum class DataFormat { Dat, Json };

// The argument that names standard input (write, --plan) or standard output (read -o).
inline constexpr const char *kStandardStream = "-";

// A JSON configuration is a few hundred bytes; a file much larger than this is not one.
inline constexpr qint64 kMaxJsonConfigSize = 64 * 1024;

struct Options {
    const CommandInfo *command = nullptr; // none: no command given
    const CommandInfo *helpFor = nullptr; // help: the command it asks about; none: the program
    bool version = false;

    // Picking the module.
    QString devicePath;
    std::optional<std::uint32_t> serial;
    bool wait = false;
    std::optional<double> waitSeconds; // none: wait until one appears

    bool simulate = false;
    int simulateModules = 1;   // --simulate N
    QString simulateStateFile; // --simulate-state: the simulated module's memory (sets simulate)
    SimulatedFaults simulateFaults; // --simulate-fault, each one named (sets simulate)
    std::chrono::milliseconds simulateLatency{0}; // --simulate-latency (sets simulate)
    QString traceFile;
    std::chrono::milliseconds timeout{5000};
    // Two switches, not one level: -qv is both, the log lines on standard error and no
    // progress bar or completion messages.
    bool quiet = false;   // -q: no progress bar, no completion messages, no notes
    bool verbose = false; // -v: the conversations' log lines on standard error

    bool json = false;                // every command: the result as JSON on standard output
    QString outputFile;               // read -o ("-": standard output), pack -o
    std::optional<DataFormat> format; // read --format: overrides -o's extension
    QString inputFile;                // write FILE, diff FILE ("-": standard input)
    QStringList settings;             // write/diff --set FIELD=VALUE, in order; {serial} kept
    QString planFile;                 // write/diff --plan FILE.csv ("-": standard input)
    bool verify = false;              // write
    bool watch = false;               // list, provision --watch: on until Ctrl-C
    int count = 0;                    // provision --watch --count: modules, then end; 0: none
    std::optional<QDateTime> at;      // time set --at
    QString folder;                   // download FOLDER, pack FOLDER
    QString imageFile;                // download --image FILE, image list FILE
    bool anyImageFormat = false;      // download --any-format: --image is sent unchecked
    bool clock = false;               // provision --clock: each module's clock from this one
    QString reportFile;               // provision --report: a JSON line a module, appended
};

struct ParsedCommandLine {
    Options options;
    QString error; // non-empty: a usage error, exit 1
};

// Parses the arguments after the program name. Options may come before or after the
// command; a value follows its option as the next argument, after "=", or (one-letter
// options) right after the letter. One-letter options combine (-qv). --wait takes the next
// argument as its value only when that is a number of seconds.
ParsedCommandLine ParseCommandLine(const QStringList &arguments);

// The --help text of a command, or of the program for none (or help itself).
QString HelpText(const CommandInfo *command);

// "YYYY-MM-DD HH:MM:SS" (a T between date and time also passes), local time.
std::optional<QDateTime> ParseClockText(const QString &text);

// Why a text is not such a time ("is not a date: February 2023 has 28 days", a local time
// the clocks skip), for a message after the text; empty when ParseClockText takes it.
QString ClockTextProblem(const QString &text);

// The form read -o writes: --format when given, else JSON for a name ending in .json
// (any case), else the .dat record (standard output included).
DataFormat OutputFormat(const Options &options);

// The command line's vocabulary, one table for the parser, --help, the manual page and the
// shell completions, so none of them can name an option the others lack.
// Device and Serial: a module's path or serial number, as 'list' shows them.
enum class ValueKind { None, Text, Number, File, Folder, Device, Serial, Choice, Field };

struct OptionInfo {
    QStringList names;             // "-o", "--output"
    QString valueName;             // "FILE"; empty for a switch
    ValueKind value = ValueKind::None;
    QStringList choices;  // ValueKind::Choice
    QStringList commands; // the words of its commands; empty: of every command
    QString help;         // one or more lines, without the name column
    QString manual;       // the manual page's paragraph on it, in roff
};
const std::vector<OptionInfo> &OptionTable();

// The options a command takes, its own first, then those of every command.
std::vector<const OptionInfo *> OptionsOf(const CommandInfo *command);

} // namespace talvorn::cli
