/*
 * Turns the program's arguments into Options: a static table of option rules pairs each option's
 * help entry with a lambda that checks its value and stores it. ParseCommandLine first splits
 * short clusters such as "-qv", then walks the arguments, collecting options without applying them
 * and keeping the positional words. It then names the command from the first words, answers help
 * requests, looks each option's rule up again against that command, applies it, and checks
 * operands and the command's own rules. OptionTable and OptionsOf expose the same rules for help
 * text, and the clock helpers check and parse the --at form.
 */
#include "cli/CliOptions.h"

#include "clock/SetTimeReport.h"
#include "sim/SimulatedModules.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace talvorn::cli {
namespace {

// The longest reply time-out a user can ask for; a larger one is a typo, not a plan.
constexpr double kMaxTimeoutSeconds = 3600;

// Only a strictly positive, finite number passes, so "0", "-1", "abc" and an empty text give
// nullopt. The isfinite test also keeps out infinity and NaN.
std::optional<double> parseSeconds(const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Called after the value is stored: "--device=" gives "--device needs a device path", and the
// parse then fails on that error.
QString needsName(const QString &option, const QString &what, const QString &value) {
    return value.isEmpty() ? QStringLiteral("%1 needs %2").arg(option, what) : QString();
}

// A whole number, signed or not: no command is one, so "--simulate 99999" and
// "--simulate -1" are counts the option then refuses, not a command or an option.
// The largest provision --count: a production run's worth.
constexpr int kMaxWatchCount = 100000;

// Sign and digits only: "3", "+3", "-1" and "99999" match, "2.5" and "read" do not. An
// out-of-range count such as "99999999999" still matches; QString::toInt then returns 0, which the
// options below refuse.
bool isCount(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Any number ("0", "-2", "0.5"), which the option then checks: never a command.
bool isNumber(const QString &text) {
    // The --wait rule uses this to decide whether the next argument is its value. "--wait 3" takes
    // "3" and "--wait -2" takes "-2", which parseSeconds then refuses; "--wait read" leaves "read"
    // as the command.
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// One option: info feeds lookup and help, and apply stores its value. Only options whose value may
// be left out set takesNext and alone.
struct OptionRule {
    OptionInfo info;
    // Takes the option's value (empty for a switch): a usage error, or empty.
    std::function<QString(Options &, const QString &value)> apply;
    // Set for a value that may be left out ("[SECONDS]"): whether the next argument is the
    // value, and what the option does without one.
    std::function<bool(const QString &next)> takesNext = {};
    // Run instead of apply when no value was taken. "--wait" alone sets wait and leaves
    // waitSeconds empty, meaning wait for ever.
    std::function<void(Options &)> alone = {};
};

// Built once. findRule scans the rules in this order, and OptionTable copies them in the same
// order, so the two -o entries, which share their names, are told apart only by their command
// lists.
const std::vector<OptionRule> &optionRules() {
    static const std::vector<OptionRule> rules = {
        {{{"--device"}, "PATH", ValueKind::Device, {}, {}, "use the module at this device path (see 'list')",
          R"roff(Use the module at this device path (see
.BR list ).)roff"},
         [](Options &o, const QString &v) {
             // Stored even when empty; an empty value still fails the parse through needsName.
             o.devicePath = v;
             return needsName("--device", "a device path", v);
         }},
        {{{"--serial"}, "NUMBER", ValueKind::Serial, {}, {}, "use the module with this serial number",
          R"roff(Use the module with this serial number (unsigned decimal; the signed form older tools
print is accepted too).)roff"},
         [](Options &o, const QString &v) {
             // ParseSerialNumber gives an empty optional for a text it cannot read, and that empty
             // result is the failure tested next.
             o.serial = ParseSerialNumber(v);
             return o.serial ? QString()
                             : QStringLiteral("--serial: '%1' is not a serial number").arg(v);
         }},
        // "--wait 3" as "--wait=3"; "--wait read" leaves the command alone.
        {{{"--wait"}, "[SECONDS]", ValueKind::Number, {}, {},
          "wait for a module to appear (for ever without SECONDS)",
          R"roff(Wait for a module (the one picked, if any) to appear, for ever or at most
.I SECONDS
.RB ( \-\-wait=3
or
.BR "\-\-wait 3" ).)roff"},
         [](Options &o, const QString &v) {
             // Set before the value is checked; a bad value fails the whole parse anyway.
             o.wait = true;
             // "--wait=0" and "--wait=x" leave waitSeconds empty and so give the error.
             o.waitSeconds = parseSeconds(v);
             return o.waitSeconds ? QString()
                                  : QStringLiteral("--wait: '%1' is not a number of seconds "
                                                   "greater than 0")
                                        .arg(v);
         },
         [](const QString &next) { return isNumber(next); },
         [](Options &o) { o.wait = true; }},
        // "--simulate 3" as "--simulate=3"; "--simulate read" leaves the command alone.
        {{{"--simulate"}, "[N]", ValueKind::Number, {}, {},
          "add a simulated module (N of them, each with its own\n"
          "serial number), so every command works with no\n"
          "hardware; they start from factory values each run",
          R"roff(Add a simulated module at sim:talvorn-0, so every command works with no hardware. It
starts from factory values on every run. With
.I N
(1 to 16;
.B \-\-simulate=3
or
.BR "\-\-simulate 3" ),
N simulated modules at sim:talvorn-0, sim:talvorn-1, ..., with serial numbers 74565,
74566, ... and MAC addresses 02.00.00.12.34.56, 02.00.00.12.34.57, ...: several
modules to pick from, as on a bench.
.B \-\-simulate-state
and
.B \-\-simulate-fault
apply to the first one; the others never fail and keep nothing between runs.)roff"},
         [](Options &o, const QString &v) {
             // Any --simulate form turns simulation on; N only sets how many modules there are.
             o.simulate = true;
             // A non-count such as "2.5" becomes 0 and falls into the error, as does 0 itself;
             // only 1 to kMaxSimulatedModules passes.
             const int modules = isCount(v) ? v.toInt() : 0;
             o.simulateModules = modules;
             if (modules >= 1 && modules <= kMaxSimulatedModules)
                 return QString();
             return QStringLiteral("--simulate: '%1' is not a number of modules from 1 to %2")
                 .arg(v)
                 .arg(kMaxSimulatedModules);
         },
         [](const QString &next) { return isCount(next); },
         [](Options &o) { o.simulate = true; }},
        {{{"--simulate-state"}, "FILE", ValueKind::File, {}, {},
          "like --simulate, and the simulated module keeps its\n"
          "configuration, clock and last image in FILE from one run\n"
          "to the next",
          R"roff(Like
.BR \-\-simulate ,
and the simulated module keeps its configuration, clock and last image in
.I FILE
from one run to the next (a small JSON file, created on the first run; an empty file,
as
.B mktemp
makes it, is a new module). Several programs may use the same
.I FILE
at once, as they would one real module: each conversation locks it, and a program
that finds it locked stops with exit status 6. A
.I FILE
that could not be saved (a missing or read-only folder) is found before anything is
sent; a conversation whose result could not be saved ends with exit status 4, never
as done. The file's
.B """faults"""
object takes the faults of
.B \-\-simulate-fault
as fields, for every program that uses the file:
.BR """program-mode"": true" ,
.BR """no-clock"": true" ,
.BR """silent-after"": 3" ,
.BR """keeps-different"": true" ,
.BR """in-use"": true" .)roff"},
         [](Options &o, const QString &v) {
             // A state file implies --simulate, so it works without that switch.
             o.simulate = true;
             // One module keeps one file: a second would be ignored without a word.
             if (!o.simulateStateFile.isEmpty() && o.simulateStateFile != v)
                 return QStringLiteral("--simulate-state is given twice ('%1' and '%2')")
                     .arg(o.simulateStateFile, v);
             o.simulateStateFile = v;
             return needsName("--simulate-state", "a file name", v);
         }},
        {{{"--simulate-fault"}, "FAULT", ValueKind::Choice,
          {"program-mode", "no-clock", "silent-after=", "keeps-different", "in-use"}, {},
          "like --simulate, with a failure to rehearse (repeatable):\n"
          "program-mode, no-clock, silent-after=N (no reply after\n"
          "report N), keeps-different (a written IP address reads\n"
          "back changed), in-use (held by another program)",
          R"roff(Like
.BR \-\-simulate ,
and the simulated module fails as a real one can, so that a script's handling of
the failure can be tried; may be given several times.
.B program-mode
lists it in program mode (exit status 3);
.B no-clock
gives the no-clock reply to
.B time read
and
.B time set
(exit status 3);
.BI silent-after= N
answers no report after its
.IR N th
in this run (exit status 5 after the time-out);
.B keeps-different
keeps another IP address than the one written, so
.B write \-\-verify
finds a difference (exit status 3);
.B in-use
makes it held by another program (exit status 6).)roff"},
         [](Options &o, const QString &v) {
             // Each --simulate-fault is parsed on its own into simulateFaults; an empty reason
             // means the fault was accepted.
             o.simulate = true;
             if (const QString reason = ParseSimulatedFault(v, o.simulateFaults);
                 !reason.isEmpty())
                 return QStringLiteral("--simulate-fault: ") + reason;
             return QString();
         }},
        {{{"--simulate-latency"}, "MS", ValueKind::Number, {}, {},
          "like --simulate, and every simulated module answers\n"
          "each report MS milliseconds late (0 to 1000), as a\n"
          "module on a USB link does: to time a script or a bench",
          R"roff(Like
.BR \-\-simulate ,
and every simulated module answers each report
.I MS
milliseconds after it came (0 to 1000), as a module on a real USB link takes about a
millisecond: to see how long a script or a whole bench takes before the hardware is
there.)roff"},
         [](Options &o, const QString &v) {
             o.simulate = true;
             // -1 marks a value that is not a count, so it fails the range test; "0" passes and
             // gives no delay.
             const int ms = isCount(v) ? v.toInt() : -1;
             if (ms < 0 || ms > kMaxSimulatedLatencyMs)
                 return QStringLiteral("--simulate-latency: '%1' is not a number of "
                                       "milliseconds from 0 to %2")
                     .arg(v)
                     .arg(kMaxSimulatedLatencyMs);
             o.simulateLatency = std::chrono::milliseconds(ms);
             return QString();
         }},
        {{{"--trace"}, "FILE", ValueKind::File, {}, {},
          "append every report written and read to FILE (the\n"
          "password written as **)",
          R"roff(Append every report written and read to
.I FILE
(a file, or a pipe another program reads); the password's bytes are written as **.)roff"},
         [](Options &o, const QString &v) {
             // As with --simulate-state, the same file given twice is accepted and a different one
             // is refused.
             if (!o.traceFile.isEmpty() && o.traceFile != v)
                 return QStringLiteral("--trace is given twice ('%1' and '%2')")
                     .arg(o.traceFile, v);
             o.traceFile = v;
             return needsName("--trace", "a file name", v);
         }},
        {{{"--timeout"}, "SECONDS", ValueKind::Number, {}, {},
          "give up when the module does not answer a report\n"
          "within SECONDS (default 5)",
          R"roff(Give up when the module does not answer a report within
.I SECONDS
(default 5).)roff"},
         [](Options &o, const QString &v) {
             const std::optional<double> seconds = parseSeconds(v);
             // 0.001 to kMaxTimeoutSeconds: "--timeout=0.0005" and "--timeout=7200" are refused
             // here.
             if (!seconds || *seconds < 0.001 || *seconds > kMaxTimeoutSeconds)
                 return QStringLiteral(
                            "--timeout: '%1' is not a number of seconds from 0.001 to %2")
                     .arg(v)
                     .arg(kMaxTimeoutSeconds);
             // Seconds become rounded milliseconds: 2.5 gives 2500 ms and 0.0014 gives 1 ms. The
             // floor of 1 keeps any value that passed the check from becoming a zero time-out.
             o.timeout =
                 std::chrono::milliseconds(std::max<long long>(1, std::llround(*seconds * 1000)));
             return QString();
         }},
        {{{"--json"}, {}, ValueKind::None, {}, {},
          "print the result as JSON on standard output",
          R"roff(Print the command's result as JSON on standard output.)roff"},
         [](Options &o, const QString &) {
             o.json = true;
             return QString();
         }},
        {{{"-q", "--quiet"}, {}, ValueKind::None, {}, {},
          "no progress bar and no completion messages; with -v\n"
          "the log lines are still shown",
          R"roff(No progress bar, no completion messages and no notes; what a command was asked to
print is still printed, and with
.B \-v
the log lines too.)roff"},
         [](Options &o, const QString &) {
             o.quiet = true;
             return QString();
         }},
        {{{"-v", "--verbose"}, {}, ValueKind::None, {}, {},
          "also show the conversation's log lines on standard\n"
          "error; with -q too",
          R"roff(Also show the conversation's log lines on standard error, with
.B \-q
as well:
.B \-qv
gives the log lines and what was asked for, nothing else.)roff"},
         [](Options &o, const QString &) {
             o.verbose = true;
             return QString();
         }},
        {{{"--version"}, {}, ValueKind::None, {}, {}, "the program's version",
          R"roff(The version.)roff"},
         [](Options &o, const QString &) {
             o.version = true;
             return QString();
         }},
        // One option, two meanings: each command's help says its own.
        {{{"-o", "--output"}, "FILE", ValueKind::File, {}, {"read"},
          "also save the configuration to FILE ('-': standard\n"
          "output)",
          R"roff(.BR read :
also save the configuration to
.I FILE
.RB ( \- :
standard output);)roff"},
         [](Options &o, const QString &v) {
             // This -o entry and the next one store the same field; findRule picks the one whose
             // command list holds the command, so each command's help shows its own text.
             o.outputFile = v;
             return needsName("-o", "a file name", v);
         }},
        {{{"-o", "--output"}, "FILE", ValueKind::File, {}, {"pack"}, "the image file to write",
          R"roff(.BR pack :
the image file to write.)roff"},
         [](Options &o, const QString &v) {
             o.outputFile = v;
             return needsName("-o", "a file name", v);
         }},
        {{{"--watch"}, {}, ValueKind::None, {}, {"list", "provision"},
          "go on until Ctrl-C: list a line as each module comes\n"
          "(+ SERIAL PATH) and goes (- SERIAL PATH); provision each\n"
          "module plugged in later too, once",
          R"roff(.BR list :
go on until Ctrl-C or SIGTERM, a line as each module comes or goes (see
.BR list ).
.BR provision :
go on until Ctrl-C, SIGTERM or
.BR \-\-count ,
and provision each module plugged in meanwhile too, once in the run.)roff"},
         [](Options &o, const QString &) {
             o.watch = true;
             return QString();
         }},
        {{{"--format"}, "dat|json", ValueKind::Choice, {"dat", "json"}, {"read"},
          "the form of -o's file: the 168-byte .dat file or JSON\n"
          "(default: JSON for a name ending in .json, else .dat)",
          R"roff(.BR read :
the form of the file that
.B \-o
writes.)roff"},
         [](Options &o, const QString &v) {
             // Only the exact words "dat" and "json" are accepted. Without --format, OutputFormat
             // guesses the form from the file name.
             if (v == QLatin1String("dat"))
                 o.format = DataFormat::Dat;
             else if (v == QLatin1String("json"))
                 o.format = DataFormat::Json;
             else
                 return QStringLiteral("--format: '%1' is neither dat nor json").arg(v);
             return QString();
         }},
        {{{"--set"}, "FIELD=VALUE", ValueKind::Field, {}, {"write", "diff", "provision"},
          "change one field; may be given many times; {serial}\n"
          "in VALUE becomes the module's serial number",
          R"roff(.BR write " and " diff :
change one field; may be given many times.)roff"},
         [](Options &o, const QString &v) {
             // Kept in the order given and not checked here; a repeated field is simply listed
             // twice.
             o.settings << v;
             return QString();
         }},
        {{{"--plan"}, "FILE.csv", ValueKind::File, {}, {"write", "diff", "provision"},
          "take the fields of the row whose serial column is the\n"
          "module's ('-': standard input); a module with no row\n"
          "is refused",
          R"roff(.BR write " and " diff :
take the fields of the plan's row for the module
.RB ( \- :
standard input).)roff"},
         [](Options &o, const QString &v) {
             o.planFile = v;
             return needsName("--plan", "a file name", v);
         }},
        {{{"--verify"}, {}, ValueKind::None, {}, {"write", "provision"},
          "read the configuration back and compare field by field",
          R"roff(.BR write :
read the configuration back and compare field by field.)roff"},
         [](Options &o, const QString &) {
             o.verify = true;
             return QString();
         }},
        {{{"--at"}, "TIME", ValueKind::Text, {}, {"time set"},
          "the time to set, local, as \"YYYY-MM-DD HH:MM:SS\", in\n"
          "the years 2000 to 2255 (default: this computer's clock)",
          R"roff(.BR "time set" :
the local time to set, as "YYYY-MM-DD HH:MM:SS", in the years 2000 to 2255.)roff"},
         [](Options &o, const QString &v) {
             // ClockTextProblem checks the form, the date, the time of day and a skipped local
             // time; only a text it passes is parsed.
             if (const QString problem = ClockTextProblem(v); !problem.isEmpty())
                 return QStringLiteral("--at: '%1' %2").arg(v, problem);
             // ParseClockText accepts the same "T" or space separator that ClockTextProblem
             // accepts.
             o.at = ParseClockText(v);
             // The module's year byte holds these years only; checked here, before any
             // module is touched.
             if (const int year = o.at->date().year(); !ClockYearFits(year))
                 return QStringLiteral("--at: the year %1 is outside the years the module's "
                                       "clock holds (%2 to %3)")
                     .arg(year)
                     .arg(kFirstClockYear)
                     .arg(kLastClockYear);
             return QString();
         }},
        {{{"--image"}, "FILE", ValueKind::File, {}, {"download", "provision"},
          "download this image (as 'pack' writes it) instead of\n"
          "packing a folder",
          R"roff(.BR download :
download this image instead of packing a folder.)roff"},
         [](Options &o, const QString &v) {
             o.imageFile = v;
             return needsName("--image", "a file name", v);
         }},
        {{{"--any-format"},
          {},
          ValueKind::None,
          {},
          {"download", "provision"},
          "send an --image that is not in the bundled packer's\n"
          "format (a module whose appware has a packer of its own)",
          R"roff(.BR download :
send an
.B \-\-image
that is not in the bundled packer's format, for a module whose appware comes with a
packer of its own; only its size is checked.)roff"},
         [](Options &o, const QString &) {
             o.anyImageFormat = true;
             return QString();
         }},
        {{{"--pages"}, "FOLDER", ValueKind::Folder, {}, {"provision"},
          "pack this folder of web pages, as 'download FOLDER'\n"
          "does, and download it to every module",
          R"roff(.BR provision :
pack this folder of web pages as
.B download
does and download it to every module.)roff"},
         [](Options &o, const QString &v) {
             o.folder = v;
             return needsName("--pages", "a folder name", v);
         }},
        {{{"--clock"}, {}, ValueKind::None, {}, {"provision"},
          "set each module's clock from this computer's",
          R"roff(.BR provision :
set each module's clock from this computer's, as
.B time set
does.)roff"},
         [](Options &o, const QString &) {
             o.clock = true;
             return QString();
         }},
        {{{"--count"}, "N", ValueKind::Number, {}, {"provision"},
          "with --watch: end once N modules have ended (done or\n"
          "failed; skipped ones do not count)",
          R"roff(.BR "provision \-\-watch" :
end once
.I N
modules have ended in this run, done or failed (the ones
.B \-\-report
shows as done are skipped and do not count).)roff"},
         [](Options &o, const QString &v) {
             // A non-count becomes 0 and so fails the lower bound, like any value outside 1 to
             // kMaxWatchCount.
             const int count = isCount(v) ? v.toInt() : 0;
             if (count < 1 || count > kMaxWatchCount)
                 return QStringLiteral("--count: '%1' is not a number of modules from 1 to %2")
                     .arg(v)
                     .arg(kMaxWatchCount);
             o.count = count;
             return QString();
         }},
        {{{"--report"}, "FILE", ValueKind::File, {}, {"provision"},
          "append a JSON line for each module as it ends; the\n"
          "modules it shows as done are skipped",
          R"roff(.BR provision :
append one JSON object a line for each module as it ends, written and flushed at once;
the modules a report shows as done are skipped by a run given the same report.)roff"},
         [](Options &o, const QString &v) {
             o.reportFile = v;
             return needsName("--report", "a file name", v);
         }},
    };
    return rules;
}

// An option with no command list belongs to every command and also applies before any command is
// known. A listed option applies only when the command's full name, such as "time set", is in its
// list.
bool appliesTo(const OptionInfo &option, const CommandInfo *command) {
    return option.commands.empty() || (command && option.commands.contains(command->name));
}

// The rule of an option name; of those with one name (-o), the command's own.
const OptionRule *findRule(const QString &name, const CommandInfo *command = nullptr) {
    // Returns the first rule with this name that applies to the command. Failing that, it returns
    // the first rule with the name at all, so the caller can say "not an option of". For example,
    // -o with pack gives the pack entry, while -o with no command gives read's entry, which then
    // fails as "-o needs a command".
    const OptionRule *found = nullptr;
    for (const OptionRule &rule : optionRules())
        if (rule.info.names.contains(name)) {
            if (appliesTo(rule.info, command))
                return &rule;
            if (!found)
                found = &rule;
        }
    return found;
}

// Where an option was given, to check it against the command once that is known.
struct GivenOption {
    // First found without a command; ParseCommandLine replaces it once the command is known.
    const OptionRule *rule;
    QString name;
    QString value;
    // False for a switch, and for an optional-value option whose next argument was not taken,
    // which then runs alone.
    bool hasValue = false;
};

// True only for a value that is required: not a switch, not an optional value, and not an unknown
// name. -h has no rule, so it takes no value here.
bool takesValue(const OptionRule *rule) {
    // An optional value is the next argument only when it looks like one: the parser decides.
    return rule && rule->apply && rule->info.value != ValueKind::None && !rule->takesNext;
}

// "-qv" as "-q" "-v"; a letter that takes a value takes the rest ("-ofile") or, at the
// end, the next argument. Values and everything after "--" stay as they are.
QStringList splitShortOptions(const QStringList &arguments) {
    // Each argument passes through unchanged or split; nothing is dropped.
    QStringList out;
    bool optionsEnded = false;
    bool valueNext = false;
    for (const QString &argument : arguments) {
        // A cluster starts with a single '-', is longer than two characters, and has no '=' as its
        // third character, so "-o=file" stays whole. Nothing after "--", and no argument that is
        // an option's value, counts as a cluster.
        const bool cluster = !optionsEnded && !valueNext && argument.size() > 2 &&
                             argument.at(0) == QLatin1Char('-') &&
                             argument.at(1) != QLatin1Char('-') &&
                             argument.at(2) != QLatin1Char('=');
        if (!cluster) {
            // A long option without '=' that needs a value marks the next argument as that value,
            // so "--trace -qv" keeps "-qv" as the file name.
            if (!optionsEnded && !valueNext) {
                optionsEnded = argument == QLatin1String("--");
                valueNext = !argument.contains(QLatin1Char('=')) && takesValue(findRule(argument));
            } else {
                // This argument was a value, or came after "--"; only the first case ends here,
                // since optionsEnded stays set.
                valueNext = false;
            }
            out << argument;
            continue;
        }
        // Letters are split one by one until one takes a value: "-qofile" gives "-q", "-o",
        // "file". A trailing "-qo" sets valueNext, so the next argument stays whole.
        for (qsizetype i = 1; i < argument.size(); ++i) {
            const QString letter = QStringLiteral("-") + argument.at(i);
            out << letter;
            if (takesValue(findRule(letter))) {
                if (i + 1 < argument.size())
                    out << argument.mid(i + 1);
                else
                    valueNext = true;
                break;
            }
        }
    }
    return out;
}

// The command a help request about a two-word group's first word stands for: the group's
// first ("time --help" asks about time read).
const CommandInfo *groupHelp(const QString &word) {
    // Returns the first command of the group in CommandTable's order, or null when the word names
    // no group.
    for (const CommandInfo &info : CommandTable())
        if (info.name.startsWith(word + QLatin1Char(' ')))
            return &info;
    return nullptr;
}

// The command named by the first positional words, which are taken from `words`; null with
// the usage error when they name none.
const CommandInfo *takeCommand(QStringList &words, QString &error) {
    // Either one word names a command, or a group word plus the next word does; both words are
    // removed from `words`.
    const QString word = words.takeFirst();
    if (const CommandInfo *info = FindCommand(word))
        return info;
    if (CommandGroups().contains(word)) {
        // The second word is taken even when it matches nothing, so the error can name it and it
        // is not later read as an operand.
        const QString what = words.isEmpty() ? QString() : words.takeFirst();
        QStringList seconds;
        QStringList names;
        for (const CommandInfo &info : CommandTable()) {
            if (!info.name.startsWith(word + QLatin1Char(' ')))
                continue;
            const QString second = info.name.section(QLatin1Char(' '), 1);
            if (what == second)
                return &info;
            seconds << QStringLiteral("'%1'").arg(second);
            names << QStringLiteral("'%1'").arg(info.name);
        }
        // A group given alone lists its second words, and an unknown second word lists the full
        // names; for the time group, "time" alone gives "time needs 'read' or 'set'".
        error = what.isEmpty()
                    ? QStringLiteral("%1 needs %2").arg(word, seconds.join(QStringLiteral(" or ")))
                    : QStringLiteral("%1: unknown '%2'; use %3")
                          .arg(word, what, names.join(QStringLiteral(" or ")));
        return nullptr;
    }
    error = QStringLiteral("unknown command '%1'").arg(word);
    return nullptr;
}

// Where each kind of operand goes.
QString *operandField(Options &options, OperandKind kind) {
    // Maps each operand kind to the Options field that receives it. CommandName and None have no
    // field; help's operand is handled before this is called.
    switch (kind) {
    case OperandKind::ConfigFile:
        return &options.inputFile;
    case OperandKind::Folder:
        return &options.folder;
    case OperandKind::ImageFile:
        return &options.imageFile;
    case OperandKind::CommandName:
    case OperandKind::None:
        break;
    }
    return nullptr;
}

} // namespace

const std::vector<OptionInfo> &OptionTable() {
    // Built once from the rules. -h is added last with no rule: ParseCommandLine answers it before
    // any rule lookup, and findRule never finds it.
    static const std::vector<OptionInfo> table = [] {
        std::vector<OptionInfo> infos;
        for (const OptionRule &rule : optionRules())
            infos.push_back(rule.info);
        // Help is answered before any command is looked at.
        infos.push_back({{"-h", "--help"}, {}, ValueKind::None, {}, {},
                         "this help; help COMMAND for one command",
                         R"roff(Help; after a command, help on that command.)roff"});
        return infos;
    }();
    return table;
}

// The command's own options come first and the common ones after, each in table order. With a null
// command, only the common ones are returned.
std::vector<const OptionInfo *> OptionsOf(const CommandInfo *command) {
    std::vector<const OptionInfo *> own;
    std::vector<const OptionInfo *> common;
    for (const OptionInfo &option : OptionTable()) {
        if (option.commands.empty())
            common.push_back(&option);
        else if (appliesTo(option, command))
            own.push_back(&option);
    }
    own.insert(own.end(), common.begin(), common.end());
    return own;
}

// Checks in this order: the form after trimming (a space or "T" between date and time), the month,
// the day against that month's length, the time of day, and then whether the moment exists
// locally. An empty result means the text passes; the year range is left to the caller.
QString ClockTextProblem(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return QStringLiteral("is not a time of the form \"YYYY-MM-DD HH:MM:SS\"");
    // The regex allows only digits in each group, so toInt always succeeds here.
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const int year = number(1), month = number(2), day = number(3);
    // QTime gives an invalid time for hour 24 or minute 60; that is tested after the date, so a
    // bad date is reported first.
    const QTime time(number(4), number(5), number(6));
    if (month < 1 || month > 12)
        return QStringLiteral("is not a date: there is no month %1").arg(month);
    // Day 1 always exists, so this date is valid and gives the month's length before the day
    // itself is checked; for example, day 30 in a leap-year February gives "February ... has 29
    // days".
    const QDate first(year, month, 1);
    if (day < 1 || day > first.daysInMonth())
        return QStringLiteral("is not a date: %1 %2 has %3 days")
            .arg(QLocale::c().monthName(month))
            .arg(year)
            .arg(first.daysInMonth());
    if (!time.isValid())
        return QStringLiteral("is not a time of day: they run from 00:00:00 to 23:59:59");
    // A local time the clocks skip when they go forward: no such moment to set.
    const QDateTime local(QDate(year, month, day), time);
    // A local time that is invalid, or that comes back with another date or time, is taken as one
    // the clocks skip.
    if (!local.isValid() || local.date() != QDate(year, month, day) || local.time() != time)
        return QStringLiteral("does not exist in this computer's time zone: the clocks go "
                              "forward past it");
    return {};
}

// Normalizes a "T" separator to a space, since the format given to fromString takes only a space.
// The result is nullopt when Qt cannot parse the text; no range is checked here.
std::optional<QDateTime> ParseClockText(const QString &text) {
    QString normal = text.trimmed();
    if (normal.size() > 10 && normal.at(10) == QLatin1Char('T'))
        normal[10] = QLatin1Char(' ');
    QDateTime clock = QDateTime::fromString(normal, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!clock.isValid())
        return std::nullopt;
    return clock;
}

// An explicit --format wins. Otherwise a name ending in ".json", in any case, gives JSON, and
// anything else, including "-" or no file, gives .dat.
DataFormat OutputFormat(const Options &options) {
    if (options.format)
        return *options.format;
    return options.outputFile.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)
               ? DataFormat::Json
               : DataFormat::Dat;
}

// The arguments may place options before or after the command: options are only recorded in the
// first pass and are applied once the command is known.
ParsedCommandLine ParseCommandLine(const QStringList &givenArguments) {
    ParsedCommandLine parsed;
    Options &options = parsed.options;
    const QStringList arguments = splitShortOptions(givenArguments);
    std::vector<GivenOption> given;
    QStringList positional;
    bool help = false;
    bool optionsEnded = false;

    // Records the error and returns a copy of what was parsed so far; callers return it at once.
    auto fail = [&](const QString &error) {
        parsed.error = error;
        return parsed;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // "-" (standard input or output), every word not starting with '-', and everything after
        // "--" are positional.
        if (optionsEnded || argument == QLatin1String(kStandardStream) ||
            !argument.startsWith(QLatin1Char('-'))) {
            positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A help request is only noted here; what it asks about depends on the command found
        // below.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help = true;
            continue;
        }
        // "--wait=3" is split into the name "--wait" and the value "3"; a name with no '=' is the
        // whole argument.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        // Looked up without a command, so -o gets its first entry for now.
        const OptionRule *rule = findRule(name);
        if (!rule || !rule->apply)
            return fail(QStringLiteral("unknown option %1").arg(name));
        GivenOption option{rule, name, {}};
        // A required value is taken from after '=' or from the next argument, even one starting
        // with '-', and its absence fails. An optional value is taken only when takesNext accepts
        // the next argument, or when '=' gives it, even empty ("--wait=" then fails in apply).
        if (rule->info.value != ValueKind::None) {
            option.hasValue = true;
            if (equals >= 0)
                option.value = argument.mid(equals + 1);
            else if (rule->takesNext)
                option.hasValue = i + 1 < arguments.size() && rule->takesNext(arguments.at(i + 1));
            else if (i + 1 >= arguments.size())
                return fail(QStringLiteral("%1 needs a value").arg(name));
            if (equals < 0 && option.hasValue)
                option.value = arguments.at(++i);
        } else if (equals >= 0) {
            return fail(QStringLiteral("%1 takes no value").arg(name));
        }
        // Not applied yet: whether it belongs to the command, and which -o it is, is known only
        // after the command is found.
        given.push_back(option);
    }

    // A copy from which the command and the operands are taken, so positional keeps its original
    // length for the help checks.
    QStringList rest = positional;
    if (!rest.isEmpty()) {
        const QString word = rest.first();
        QString error;
        options.command = takeCommand(rest, error);
        // A group word with --help and no second word falls back to the group's first command
        // instead of failing.
        if (!options.command && help) // "time --help" asks about the clock
            options.command = groupHelp(word);
        if (!options.command)
            return fail(error);
    }

    // On the help command's path, the options gathered above are neither checked nor applied.
    if (IsHelp(options.command)) {
        // "help read" and "help time set" ask about a command; anything else is an error.
        options.helpFor = nullptr;
        if (!rest.isEmpty()) {
            const QString word = rest.first();
            QString error;
            const CommandInfo *topic = takeCommand(rest, error);
            // positional has exactly two words only for "help GROUP"; "help time bogus" keeps
            // takeCommand's error.
            if (!topic && rest.isEmpty() && positional.size() == 2)
                topic = groupHelp(word); // "help time"
            if (!topic)
                return fail(QStringLiteral("help: ") + error);
            if (!rest.isEmpty())
                return fail(QStringLiteral("help: unexpected argument '%1'").arg(rest.first()));
            // "help help" is answered as general help.
            options.helpFor = IsHelp(topic) ? nullptr : topic;
        }
        return parsed;
    }
    // "read --help" turns into the help command about read; the other options are ignored.
    if (help) {
        options.helpFor = options.command;
        options.command = FindCommand(QLatin1String(kHelpCommand));
        return parsed;
    }
    for (GivenOption &option : given) {
        // Now that the command is known, -o resolves to the command's own entry.
        option.rule = findRule(option.name, options.command);
        if (!appliesTo(option.rule->info, options.command)) {
            if (!options.command)
                return fail(QStringLiteral("%1 needs a command").arg(option.name));
            return fail(QStringLiteral("%1 is not an option of %2")
                            .arg(option.name, CommandName(options.command)));
        }
        // An optional-value option whose next argument was not its value runs its alone action.
        if (!option.hasValue && option.rule->alone) {
            option.rule->alone(options);
            continue;
        }
        // Applied in the order given, so a later --device replaces an earlier one; --trace and
        // --simulate-state refuse a different second value instead.
        if (const QString error = option.rule->apply(options, option.value); !error.isEmpty())
            return fail(error);
    }
    // --version needs no command, and the rules after this point are skipped for it.
    if (options.version)
        return parsed;
    // --device and --serial each pick a module, so giving both is refused.
    if (!options.devicePath.isEmpty() && options.serial)
        return fail(QStringLiteral("pick a module with --device or with --serial, not both"));

    if (!options.command)
        return fail(QStringLiteral("no command given"));
    // The operands and the rules between options, as the command's entry says.
    const CommandInfo &command = *options.command;
    const Operands &operands = command.operands;
    // A max of 0 skips this count check; any operand then stays in rest and fails as unexpected at
    // the end.
    if (operands.max > 0 && rest.size() > operands.max)
        return fail(operands.max == 1
                        ? QStringLiteral("%1 takes one %2").arg(command.name, operands.noun)
                        : QStringLiteral("%1 takes at most %2 %3s")
                              .arg(command.name)
                              .arg(operands.max)
                              .arg(operands.noun));
    // An empty operand ("") counts as none.
    QString *field = operandField(options, operands.kind);
    // Only the first operand goes into the field; any others stay in rest.
    if (field && operands.max > 0 && !rest.isEmpty())
        *field = rest.takeFirst();
    if (operands.min > 0 && (!field || field->isEmpty()))
        return fail(QStringLiteral("%1 needs %2").arg(command.name, operands.needs));
    // Command-specific rules between options run after all options are applied and the operand is
    // stored.
    if (command.check)
        if (const QString error = command.check(options); !error.isEmpty())
            return fail(error);
    // Any positional word still left over, including one after a filled operand, is refused.
    if (!rest.isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(rest.first()));
    return parsed;
}

} // namespace talvorn::cli
