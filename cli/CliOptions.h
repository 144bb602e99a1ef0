#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

namespace talvorn::cli {

// What a script can test. Documented in --help and the man page.
enum ExitCode : int {
    kExitDone = 0,
    kExitUsage = 1,    // a bad command line, field or value; a record that fails the checks
    kExitNoModule = 2, // no module, or several and none picked
    kExitRefused = 3,  // not a module of ours, program mode, no clock, verify mismatch
    kExitFile = 4,     // a file could not be read, parsed or written
    kExitNoAnswer = 5, // the module stopped answering or was unplugged
    kExitInUse = 6,    // another program is talking to the module
};

enum class Command { None, Help, List, Read, Write, TimeRead, TimeSet, Download };

enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
    Command command = Command::None;
    Command helpFor = Command::None; // --help given: the command it asks about
    bool version = false;

    // Picking the module.
    QString devicePath;
    std::optional<std::uint32_t> serial;
    bool wait = false;
    std::optional<double> waitSeconds; // none: wait until one appears

    bool simulate = false;
    QString traceFile;
    std::chrono::milliseconds timeout{5000};
    Verbosity verbosity = Verbosity::Normal;

    bool json = false;           // list, read
    QString outputFile;          // read -o
    QString inputFile;           // write FILE
    QStringList settings;        // write --set FIELD=VALUE, in order
    bool verify = false;         // write
    std::optional<QDateTime> at; // time set --at
    QString folder;              // download FOLDER
    QString imageFile;           // download --image FILE
};

struct ParsedCommandLine {
    Options options;
    QString error; // non-empty: a usage error, exit 1
};

// Parses the arguments after the program name. Options may come before or after the
// command; a value follows its option as the next argument or after "=" (--wait takes
// its value only after "=").
ParsedCommandLine ParseCommandLine(const QStringList &arguments);

// The --help text of a command, or of the program for Command::None.
QString HelpText(Command command);

// "YYYY-MM-DD HH:MM:SS" (a T between date and time also passes), local time.
std::optional<QDateTime> ParseClockText(const QString &text);

// A serial number as the module reports it: unsigned decimal. The signed form older tools
// print for numbers of 2^31 and above (-1 for 4294967295) is taken too.
std::optional<std::uint32_t> ParseSerialNumber(const QString &text);

} // namespace talvorn::cli
