#include "cli/CliOptions.h"

#include "cli/ProvisioningPlan.h"
#include "clock/SetTimeReport.h"
#include "config/ConfigBlockLayout.h"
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
// Where an option's help starts on its line in --help.
constexpr qsizetype kHelpColumn = 23;

std::optional<double> parseSeconds(const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

// Digits only, at most three: a count of modules, never a file or a command.
bool isCount(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    return digits.match(text).hasMatch();
}

QString needsName(const QString &option, const QString &what, const QString &value) {
    return value.isEmpty() ? QStringLiteral("%1 needs %2").arg(option, what) : QString();
}

struct OptionRule {
    OptionInfo info;
    std::function<QString(Options &, const QString &value)> apply;
};

const std::vector<OptionRule> &optionRules() {
    using enum Command;
    static const std::vector<OptionRule> rules = {
        {{{"--device"}, "PATH", ValueKind::Device, {}, {}, "use the module at this device path (see 'list')"},
         [](Options &o, const QString &v) {
             o.devicePath = v;
             return needsName("--device", "a device path", v);
         }},
        {{{"--serial"}, "NUMBER", ValueKind::Serial, {}, {}, "use the module with this serial number"},
         [](Options &o, const QString &v) {
             o.serial = ParseSerialNumber(v);
             return o.serial ? QString()
                             : QStringLiteral("--serial: '%1' is not a serial number").arg(v);
         }},
        // Its value is optional, so the parser gives it its own rule; this entry is for
        // --help and the completions.
        {{{"--wait"}, "[SECONDS]", ValueKind::Number, {}, {},
          "wait for a module to appear (for ever without SECONDS)"},
         {}},
        // Its value is optional too: the parser's own rule.
        {{{"--simulate"}, "[N]", ValueKind::Number, {}, {},
          "add a simulated module (N of them, each with its own\n"
          "serial number), so every command works with no\n"
          "hardware; they start from factory values each run"},
         {}},
        {{{"--simulate-state"}, "FILE", ValueKind::File, {}, {},
          "like --simulate, and the simulated module keeps its\n"
          "configuration, clock and last image in FILE from one run\n"
          "to the next"},
         [](Options &o, const QString &v) {
             o.simulate = true;
             o.simulateStateFile = v;
             return needsName("--simulate-state", "a file name", v);
         }},
        {{{"--simulate-fault"}, "FAULT", ValueKind::Choice,
          {"program-mode", "no-clock", "silent-after=", "keeps-different", "in-use"}, {},
          "like --simulate, with a failure to rehearse (repeatable):\n"
          "program-mode, no-clock, silent-after=N (no reply after\n"
          "report N), keeps-different (a written IP address reads\n"
          "back changed), in-use (held by another program)"},
         [](Options &o, const QString &v) {
             o.simulate = true;
             if (const QString reason = ParseSimulatedFault(v, o.simulateFaults);
                 !reason.isEmpty())
                 return QStringLiteral("--simulate-fault: ") + reason;
             return QString();
         }},
        {{{"--trace"}, "FILE", ValueKind::File, {}, {},
          "append every report written and read to FILE (the\n"
          "password written as **)"},
         [](Options &o, const QString &v) {
             o.traceFile = v;
             return needsName("--trace", "a file name", v);
         }},
        {{{"--timeout"}, "SECONDS", ValueKind::Number, {}, {},
          "give up when the module does not answer a report\n"
          "within SECONDS (default 5)"},
         [](Options &o, const QString &v) {
             const std::optional<double> seconds = parseSeconds(v);
             if (!seconds || *seconds > kMaxTimeoutSeconds)
                 return QStringLiteral(
                            "--timeout: '%1' is not a number of seconds from 0.001 to %2")
                     .arg(v)
                     .arg(kMaxTimeoutSeconds);
             o.timeout =
                 std::chrono::milliseconds(std::max<long long>(1, std::llround(*seconds * 1000)));
             return QString();
         }},
        {{{"--json"}, {}, ValueKind::None, {}, {},
          "print the result as JSON on standard output"},
         [](Options &o, const QString &) {
             o.json = true;
             return QString();
         }},
        {{{"-q", "--quiet"}, {}, ValueKind::None, {}, {},
          "no progress bar and no completion messages; with -v\n"
          "the log lines are still shown"},
         [](Options &o, const QString &) {
             o.quiet = true;
             return QString();
         }},
        {{{"-v", "--verbose"}, {}, ValueKind::None, {}, {},
          "also show the conversation's log lines on standard\n"
          "error; with -q too"},
         [](Options &o, const QString &) {
             o.verbose = true;
             return QString();
         }},
        {{{"--version"}, {}, ValueKind::None, {}, {}, "the program's version"},
         [](Options &o, const QString &) {
             o.version = true;
             return QString();
         }},
        // One option, two meanings: each command's help says its own.
        {{{"-o", "--output"}, "FILE", ValueKind::File, {}, {Read},
          "also save the configuration to FILE ('-': standard\n"
          "output)"},
         [](Options &o, const QString &v) {
             o.outputFile = v;
             return needsName("-o", "a file name", v);
         }},
        {{{"-o", "--output"}, "FILE", ValueKind::File, {}, {Pack}, "the image file to write"},
         [](Options &o, const QString &v) {
             o.outputFile = v;
             return needsName("-o", "a file name", v);
         }},
        {{{"--watch"}, {}, ValueKind::None, {}, {List},
          "go on: a line as each module comes (+ SERIAL PATH) and\n"
          "goes (- SERIAL PATH), until Ctrl-C"},
         [](Options &o, const QString &) {
             o.watch = true;
             return QString();
         }},
        {{{"--format"}, "dat|json", ValueKind::Choice, {"dat", "json"}, {Read},
          "the form of -o's file: the 168-byte .dat file or JSON\n"
          "(default: JSON for a name ending in .json, else .dat)"},
         [](Options &o, const QString &v) {
             if (v == QLatin1String("dat"))
                 o.format = DataFormat::Dat;
             else if (v == QLatin1String("json"))
                 o.format = DataFormat::Json;
             else
                 return QStringLiteral("--format: '%1' is neither dat nor json").arg(v);
             return QString();
         }},
        {{{"--set"}, "FIELD=VALUE", ValueKind::Field, {}, {Write, Diff},
          "change one field; may be given many times; {serial}\n"
          "in VALUE becomes the module's serial number"},
         [](Options &o, const QString &v) {
             o.settings << v;
             return QString();
         }},
        {{{"--plan"}, "FILE.csv", ValueKind::File, {}, {Write, Diff},
          "take the fields of the row whose serial column is the\n"
          "module's ('-': standard input); a module with no row\n"
          "is refused"},
         [](Options &o, const QString &v) {
             o.planFile = v;
             return needsName("--plan", "a file name", v);
         }},
        {{{"--verify"}, {}, ValueKind::None, {}, {Write},
          "read the configuration back and compare field by field"},
         [](Options &o, const QString &) {
             o.verify = true;
             return QString();
         }},
        {{{"--at"}, "TIME", ValueKind::Text, {}, {TimeSet},
          "the time to set, local, as \"YYYY-MM-DD HH:MM:SS\", in\n"
          "the years 2000 to 2255 (default: this computer's clock)"},
         [](Options &o, const QString &v) {
             if (const QString problem = ClockTextProblem(v); !problem.isEmpty())
                 return QStringLiteral("--at: '%1' %2").arg(v, problem);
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
        {{{"--image"}, "FILE", ValueKind::File, {}, {Download},
          "download this image (as 'pack' writes it) instead of\n"
          "packing a folder"},
         [](Options &o, const QString &v) {
             o.imageFile = v;
             return needsName("--image", "a file name", v);
         }},
        {{{"--any-format"},
          {},
          ValueKind::None,
          {},
          {Download},
          "send an --image that is not in the bundled packer's\n"
          "format (a module whose appware has a packer of its own)"},
         [](Options &o, const QString &) {
             o.anyImageFormat = true;
             return QString();
         }},
    };
    return rules;
}

bool appliesTo(const OptionInfo &option, Command command) {
    return option.commands.empty() ||
           std::find(option.commands.begin(), option.commands.end(), command) !=
               option.commands.end();
}

// The rule of an option name; of those with one name (-o), the command's own.
const OptionRule *findRule(const QString &name, Command command = Command::None) {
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

QString commandName(Command command) {
    for (const CommandInfo &info : CommandTable())
        if (info.command == command)
            return info.name;
    return {};
}

// Where an option was given, to check it against the command once that is known.
struct GivenOption {
    const OptionRule *rule;
    QString name;
    QString value;
};

bool takesValue(const OptionRule *rule) {
    // --wait's value is optional: the parser looks at what follows it itself.
    return rule && rule->apply && rule->info.value != ValueKind::None;
}

// "-qv" as "-q" "-v"; a letter that takes a value takes the rest ("-ofile") or, at the
// end, the next argument. Values and everything after "--" stay as they are.
QStringList splitShortOptions(const QStringList &arguments) {
    QStringList out;
    bool optionsEnded = false;
    bool valueNext = false;
    for (const QString &argument : arguments) {
        const bool cluster = !optionsEnded && !valueNext && argument.size() > 2 &&
                             argument.at(0) == QLatin1Char('-') &&
                             argument.at(1) != QLatin1Char('-') &&
                             argument.at(2) != QLatin1Char('=');
        if (!cluster) {
            if (!optionsEnded && !valueNext) {
                optionsEnded = argument == QLatin1String("--");
                valueNext = !argument.contains(QLatin1Char('=')) && takesValue(findRule(argument));
            } else {
                valueNext = false;
            }
            out << argument;
            continue;
        }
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

// The command a help request about a two-word group's first word stands for.
std::optional<Command> groupHelp(const QString &word) {
    if (word == QLatin1String("time"))
        return Command::TimeRead;
    if (word == QLatin1String("image"))
        return Command::ImageList;
    return std::nullopt;
}

// The command named by the first positional words, which are taken from `words`.
std::optional<Command> takeCommand(QStringList &words, QString &error) {
    const QString word = words.takeFirst();
    for (const CommandInfo &info : CommandTable()) {
        if (info.name == word)
            return info.command;
    }
    for (const char *group : {"time", "image"}) {
        if (word != QLatin1String(group))
            continue;
        const QString what = words.isEmpty() ? QString() : words.takeFirst();
        QStringList seconds;
        QStringList names;
        for (const CommandInfo &info : CommandTable()) {
            if (!info.name.startsWith(word + QLatin1Char(' ')))
                continue;
            const QString second = info.name.section(QLatin1Char(' '), 1);
            if (what == second)
                return info.command;
            seconds << QStringLiteral("'%1'").arg(second);
            names << QStringLiteral("'%1'").arg(info.name);
        }
        error = what.isEmpty()
                    ? QStringLiteral("%1 needs %2").arg(word, seconds.join(QStringLiteral(" or ")))
                    : QStringLiteral("%1: unknown '%2'; use %3")
                          .arg(word, what, names.join(QStringLiteral(" or ")));
        return std::nullopt;
    }
    error = QStringLiteral("unknown command '%1'").arg(word);
    return std::nullopt;
}

} // namespace

const std::vector<CommandInfo> &CommandTable() {
    using enum Command;
    static const std::vector<CommandInfo> commands = {
        {List, "list", "the modules attached"},
        {Read, "read", "the configuration, MAC address, version and serial number"},
        {Write, "write", "write a configuration (.dat, JSON, --set or --plan)",
         OperandKind::ConfigFile},
        {Diff, "diff", "what a write would change, field by field",
         OperandKind::ConfigFile},
        {TimeRead, "time read", "the module's clock"},
        {TimeSet, "time set", "set the module's clock"},
        {Download, "download", "pack a folder of web pages and download the image",
         OperandKind::Folder},
        {Pack, "pack", "pack a folder into an image file, with no module",
         OperandKind::Folder},
        {ImageList, "image list", "the files inside an image file and their sizes",
         OperandKind::ImageFile},
        {Help, "help", "help on a command", OperandKind::CommandName},
    };
    return commands;
}

const std::vector<OptionInfo> &OptionTable() {
    static const std::vector<OptionInfo> table = [] {
        std::vector<OptionInfo> infos;
        for (const OptionRule &rule : optionRules())
            infos.push_back(rule.info);
        // Help is answered before any command is looked at.
        infos.push_back({{"-h", "--help"}, {}, ValueKind::None, {}, {},
                         "this help; help COMMAND for one command"});
        return infos;
    }();
    return table;
}

std::vector<const OptionInfo *> OptionsOf(Command command) {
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

QString ClockTextProblem(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return QStringLiteral("is not a time of the form \"YYYY-MM-DD HH:MM:SS\"");
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const int year = number(1), month = number(2), day = number(3);
    const QTime time(number(4), number(5), number(6));
    if (month < 1 || month > 12)
        return QStringLiteral("is not a date: there is no month %1").arg(month);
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
    if (!local.isValid() || local.date() != QDate(year, month, day) || local.time() != time)
        return QStringLiteral("does not exist in this computer's time zone: the clocks go "
                              "forward past it");
    return {};
}

std::optional<QDateTime> ParseClockText(const QString &text) {
    QString normal = text.trimmed();
    if (normal.size() > 10 && normal.at(10) == QLatin1Char('T'))
        normal[10] = QLatin1Char(' ');
    QDateTime clock = QDateTime::fromString(normal, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!clock.isValid())
        return std::nullopt;
    return clock;
}

std::optional<std::uint32_t> ParseSerialNumber(const QString &text) {
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < -2147483648LL || value > 4294967295LL)
        return std::nullopt;
    return static_cast<std::uint32_t>(value < 0 ? value + 4294967296LL : value);
}

DataFormat OutputFormat(const Options &options) {
    if (options.format)
        return *options.format;
    return options.outputFile.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)
               ? DataFormat::Json
               : DataFormat::Dat;
}

ParsedCommandLine ParseCommandLine(const QStringList &givenArguments) {
    ParsedCommandLine parsed;
    Options &options = parsed.options;
    const QStringList arguments = splitShortOptions(givenArguments);
    std::vector<GivenOption> given;
    QStringList positional;
    bool help = false;
    bool optionsEnded = false;

    auto fail = [&](const QString &error) {
        parsed.error = error;
        return parsed;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || argument == QLatin1String(kStandardStream) ||
            !argument.startsWith(QLatin1Char('-'))) {
            positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            help = true;
            continue;
        }
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (name == QLatin1String("--wait")) {
            options.wait = true;
            if (equals >= 0) {
                options.waitSeconds = parseSeconds(argument.mid(equals + 1));
                if (!options.waitSeconds)
                    return fail(QStringLiteral("--wait: '%1' is not a number of seconds")
                                    .arg(argument.mid(equals + 1)));
            } else if (i + 1 < arguments.size()) {
                // "--wait 3" as "--wait=3"; "--wait read" leaves the command alone.
                if (const std::optional<double> seconds = parseSeconds(arguments.at(i + 1))) {
                    options.waitSeconds = seconds;
                    ++i;
                }
            }
            continue;
        }
        if (name == QLatin1String("--simulate")) {
            options.simulate = true;
            QString count;
            if (equals >= 0)
                count = argument.mid(equals + 1);
            else if (i + 1 < arguments.size() && isCount(arguments.at(i + 1)))
                count = arguments.at(++i); // "--simulate 3"; "--simulate read" is the command
            else
                continue;
            const int modules = isCount(count) ? count.toInt() : 0;
            if (modules < 1 || modules > kMaxSimulatedModules)
                return fail(QStringLiteral("--simulate: '%1' is not a number of modules from 1 "
                                           "to %2")
                                .arg(count)
                                .arg(kMaxSimulatedModules));
            options.simulateModules = modules;
            continue;
        }
        const OptionRule *rule = findRule(name);
        if (!rule || !rule->apply)
            return fail(QStringLiteral("unknown option %1").arg(name));
        QString value;
        if (rule->info.value != ValueKind::None) {
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            } else {
                return fail(QStringLiteral("%1 needs a value").arg(name));
            }
        } else if (equals >= 0) {
            return fail(QStringLiteral("%1 takes no value").arg(name));
        }
        given.push_back({rule, name, value});
    }

    QStringList rest = positional;
    if (!rest.isEmpty()) {
        const QString word = rest.first();
        QString error;
        const std::optional<Command> command = takeCommand(rest, error);
        if (command)
            options.command = *command;
        else if (help && groupHelp(word)) // "time --help" asks about the clock
            options.command = *groupHelp(word);
        else
            return fail(error);
    }

    if (options.command == Command::Help) {
        // "help read" and "help time set" ask about a command; anything else is an error.
        options.helpFor = Command::None;
        if (!rest.isEmpty()) {
            const QString word = rest.first();
            QString error;
            std::optional<Command> topic = takeCommand(rest, error);
            if (!topic && rest.isEmpty() && positional.size() == 2)
                topic = groupHelp(word); // "help time"
            if (!topic)
                return fail(QStringLiteral("help: ") + error);
            if (!rest.isEmpty())
                return fail(QStringLiteral("help: unexpected argument '%1'").arg(rest.first()));
            options.helpFor = *topic == Command::Help ? Command::None : *topic;
        }
        return parsed;
    }
    if (help) {
        options.helpFor = options.command;
        options.command = Command::Help;
        return parsed;
    }
    for (GivenOption &option : given) {
        option.rule = findRule(option.name, options.command);
        if (!appliesTo(option.rule->info, options.command)) {
            if (options.command == Command::None)
                return fail(QStringLiteral("%1 needs a command").arg(option.name));
            return fail(QStringLiteral("%1 is not an option of %2")
                            .arg(option.name, commandName(options.command)));
        }
        if (const QString error = option.rule->apply(options, option.value); !error.isEmpty())
            return fail(error);
    }
    if (options.version)
        return parsed;
    if (!options.devicePath.isEmpty() && options.serial)
        return fail(QStringLiteral("pick a module with --device or with --serial, not both"));

    const QLatin1String standard(kStandardStream);
    switch (options.command) {
    case Command::None:
        return fail(QStringLiteral("no command given"));
    case Command::Read:
        if (options.format && options.outputFile.isEmpty())
            return fail(QStringLiteral("--format is the form of -o's file: give -o FILE too"));
        if (options.json && options.outputFile == standard)
            return fail(QStringLiteral("-o - and --json both print to standard output: pick one"));
        break;
    case Command::Write:
    case Command::Diff: {
        const QString name = commandName(options.command);
        if (rest.size() > 1)
            return fail(QStringLiteral("%1 takes one file").arg(name));
        if (!rest.isEmpty())
            options.inputFile = rest.takeFirst();
        if (options.inputFile.isEmpty() && options.settings.isEmpty() &&
            options.planFile.isEmpty())
            return fail(QStringLiteral("%1 needs FILE.dat, FILE.json or --set FIELD=VALUE, or "
                                       "--plan FILE.csv")
                            .arg(name));
        if (options.inputFile == standard && options.planFile == standard)
            return fail(QStringLiteral("only one of FILE and --plan can be standard input"));
        break;
    }
    case Command::Download:
        if (rest.size() > 1)
            return fail(QStringLiteral("download takes one folder"));
        if (!rest.isEmpty())
            options.folder = rest.takeFirst();
        if (options.folder.isEmpty() == options.imageFile.isEmpty())
            return fail(QStringLiteral("download needs a FOLDER or --image FILE (one of them)"));
        break;
    case Command::Pack:
        if (rest.size() > 1)
            return fail(QStringLiteral("pack takes one folder"));
        if (!rest.isEmpty())
            options.folder = rest.takeFirst();
        if (options.folder.isEmpty() || options.outputFile.isEmpty())
            return fail(QStringLiteral("pack needs a FOLDER and -o FILE"));
        if (options.outputFile == standard)
            return fail(QStringLiteral("pack writes an image file: -o - is for read"));
        break;
    case Command::ImageList:
        if (rest.size() > 1)
            return fail(QStringLiteral("image list takes one file"));
        if (!rest.isEmpty())
            options.imageFile = rest.takeFirst();
        if (options.imageFile.isEmpty())
            return fail(QStringLiteral("image list needs an image FILE"));
        break;
    default:
        break;
    }
    if (!rest.isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(rest.first()));
    return parsed;
}

namespace {

// "  -o, --output FILE    help", the help's further lines under its first.
QString optionLines(const std::vector<const OptionInfo *> &options) {
    QString text;
    for (const OptionInfo *option : options) {
        QString head = QStringLiteral("  ");
        if (!option->names.first().startsWith(QLatin1String("--")))
            head += option->names.join(QStringLiteral(", "));
        else
            head += QStringLiteral("    ") + option->names.join(QStringLiteral(", "));
        if (!option->valueName.isEmpty())
            head += QLatin1Char(' ') + option->valueName;
        const QStringList help = option->help.split(QLatin1Char('\n'));
        if (head.size() + 1 > kHelpColumn)
            text += head + QLatin1Char('\n') + QString(kHelpColumn, QLatin1Char(' ')) + help.first();
        else
            text += head.leftJustified(kHelpColumn) + help.first();
        text += QLatin1Char('\n');
        for (qsizetype i = 1; i < help.size(); ++i)
            text += QString(kHelpColumn, QLatin1Char(' ')) + help.at(i) + QLatin1Char('\n');
    }
    return text;
}

QString fieldsText() {
    using namespace ConfigBlockLayout;
    return QStringLiteral(
               "Fields: ip, gateway, submask (four numbers 0 to 255 with dots, as 192.168.0.20),\n"
               "http-port (1 to 65534), dhcp, protected-password, all-password (on/off,\n"
               "yes/no, true/false, 1/0), and the texts device-name (at most %1 bytes),\n"
               "ethernet-name (%2), user-name (%3) and password (%4). The module stores text\n"
               "in Windows-1252, one byte a character; a text holding any other character is\n"
               "refused, naming the field and the character.\n")
        .arg(kDeviceNameLongest)
        .arg(kEthernetNameLongest)
        .arg(kHTTPUserNameLongest)
        .arg(kHTTPPasswordLongest);
}

QString commandText(Command command) {
    switch (command) {
    case Command::List:
        return QStringLiteral(
            "Usage: talvorn-cli list [--json] [--watch] [options]\n\n"
            "Lists every TALVORN module attached: its device path, its revision and what\n"
            "that means (running, program-mode, other) and, for a module that is not in\n"
            "program mode, its appware version and serial number from a start exchange.\n"
            "Exits with 2 when there is none. --json prints one JSON array of objects\n"
            "(device, revision, state, serial, appware).\n\n"
            "--watch goes on until Ctrl-C (exit 0): one line for each module attached,\n"
            "then one as each module comes or goes, \"+ SERIAL PATH\" or \"- SERIAL PATH\"\n"
            "(SERIAL is - for a module that has not said it, one in program mode); with\n"
            "--json one object a line instead (event, device, revision, state, serial,\n"
            "appware).\n");
    case Command::Read:
        return QStringLiteral(
            "Usage: talvorn-cli read [-o FILE] [--format dat|json] [--json] [options]\n\n"
            "Reads the module's configuration, MAC address, appware version and serial\n"
            "number and prints them as aligned text, one field a line; --json prints one\n"
            "JSON object instead, which 'write' takes back. -o also saves the\n"
            "configuration: the 168-byte .dat file the window saves, or JSON for a name\n"
            "ending in .json; the old file stays whole when saving fails.\n");
    case Command::Write:
        return QStringLiteral(
                   "Usage: talvorn-cli write [FILE.dat | FILE.json | -] [--plan FILE.csv]\n"
                   "                         [--set FIELD=VALUE ...] [--verify] [options]\n\n"
                   "Writes a configuration to the module: from a .dat file the window saved or\n"
                   "from JSON as 'read --json' prints it (told apart by their content; '-' reads\n"
                   "standard input), then the plan's row for the module, then each --set. Without\n"
                   "a file, and for every field a JSON file does not name, the module's own values\n"
                   "are read first and kept. A .dat file shorter than its 132-byte record is\n"
                   "refused, and so is a JSON file over %1 bytes. The record is checked as the\n"
                   "window checks it before anything is sent.\n\n")
                   .arg(kMaxJsonConfigSize) +
               fieldsText() +
               QStringLiteral(
                   "\nA plan is a CSV file (comma-separated, UTF-8, quotes as in RFC 4180) whose\n"
                   "first row names the columns: 'serial' and any of the fields. Blank lines and\n"
                   "lines starting with # are skipped; an empty cell leaves its field alone.\n"
                   "A plan holds at most %1 bytes (4 MiB).\n")
                   .arg(kMaxPlanSize);
    case Command::Diff:
        return QStringLiteral(
                   "Usage: talvorn-cli diff [FILE.dat | FILE.json | -] [--plan FILE.csv]\n"
                   "                        [--set FIELD=VALUE ...] [options]\n\n"
                   "Reads the module and prints, one line a field, what 'write' with the same\n"
                   "arguments would change (field: module -> new); sends nothing but the read.\n"
                   "Exit status 0 when nothing would change, 7 when something would, 1 when\n"
                   "the write's checks would refuse the record.\n\n") +
               fieldsText();
    case Command::TimeRead:
    case Command::TimeSet:
        return QStringLiteral(
            "Usage: talvorn-cli time read [options]\n"
            "       talvorn-cli time set [--at \"YYYY-MM-DD HH:MM:SS\"] [options]\n\n"
            "Reads the module's clock, or sets it and prints what the module then reports,\n"
            "as YYYY-MM-DD HH:MM:SS. The module's clock holds the years 2000 to 2255.\n");
    case Command::Download:
        return QStringLiteral(
            "Usage: talvorn-cli download (FOLDER | --image FILE) [options]\n\n"
            "Packs FOLDER with the bundled packer, as the window does, or takes a packed\n"
            "image FILE, checks the image (not empty, at most 131000 bytes) before the module\n"
            "is touched, and downloads it. A folder with no files is refused. On a terminal\n"
            "a progress bar on standard error shows bytes, percent, rate and time left; in a\n"
            "pipe there is none.\n");
    case Command::Pack:
        return QStringLiteral(
            "Usage: talvorn-cli pack FOLDER -o FILE [options]\n\n"
            "Packs FOLDER into the image FILE exactly as 'download FOLDER' would, with the\n"
            "same packer and the same checks (a folder with no files, an image over 131000\n"
            "bytes), without any module. 'download --image FILE' sends it later.\n");
    case Command::ImageList:
        return QStringLiteral(
            "Usage: talvorn-cli image list FILE [--json] [options]\n\n"
            "Lists the files inside a packed image with their sizes in bytes, in the image's\n"
            "order, and the image's total size. An image that is not whole and well formed\n"
            "is refused.\n");
    case Command::Help:
    case Command::None:
        break;
    }
    QString text = QStringLiteral(
        "Usage: talvorn-cli [options] COMMAND [command options]\n\n"
        "Configures TALVORN Ethernet web-server modules over USB from a terminal or a\n"
        "script, with the same conversations as talvorn-config.\n\n"
        "Commands:\n");
    for (const CommandInfo &info : CommandTable()) {
        const QString name = info.command == Command::Help ? QStringLiteral("help [COMMAND]")
                                                           : info.name;
        text += QStringLiteral("  ") + name.leftJustified(kHelpColumn - 3) + QLatin1Char(' ') +
                info.summary + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString HelpText(Command command) {
    static const QString picking = QStringLiteral(
        "\nWith several modules attached, pick one with --device or --serial: talvorn-cli\n"
        "does not guess.\n");
    static const QString exitCodes = QStringLiteral(
        "\nExit status:\n"
        "  0  done (diff: nothing would change)\n"
        "  1  usage: a bad option, command, field or value, or a record that fails\n"
        "     the checks\n"
        "  2  no module, or several and none picked\n"
        "  3  the module refused: not a TALVORN Web Server, in program mode, no clock,\n"
        "     --verify found a difference, or no row of the plan for its serial number\n"
        "  4  a file could not be read, parsed or written, a folder holds no files, or\n"
        "     an image is empty or over 131000 bytes\n"
        "  5  the module stopped answering\n"
        "  6  TALVORN is in use by another program\n"
        "  7  diff: a write would change something\n"
        "  130, 143  stopped by Ctrl-C (SIGINT) or SIGTERM after the current exchange;\n"
        "     the message says what that leaves on the module; while waiting for a\n"
        "     module (--wait), at once, and nothing was sent\n");

    const bool general = command == Command::None || command == Command::Help;
    std::vector<const OptionInfo *> own;
    std::vector<const OptionInfo *> common;
    for (const OptionInfo *option : OptionsOf(command))
        (option->commands.empty() ? common : own).push_back(option);
    QString text = commandText(command);
    if (!general && !own.empty())
        text += QStringLiteral("\nOptions:\n") + optionLines(own);
    text += QStringLiteral("\nOptions of every command:\n") + optionLines(common) + picking +
            exitCodes;
    return text;
}

} // namespace talvorn::cli
