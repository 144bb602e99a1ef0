#include "cli/CliOptions.h"

#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

namespace talvorn::cli {
namespace {

// The longest reply time-out a user can ask for; a larger one is a typo, not a plan.
constexpr double kMaxTimeoutSeconds = 3600;

QString commandName(Command command) {
    switch (command) {
    case Command::List:
        return QStringLiteral("list");
    case Command::Read:
        return QStringLiteral("read");
    case Command::Write:
        return QStringLiteral("write");
    case Command::TimeRead:
        return QStringLiteral("time read");
    case Command::TimeSet:
        return QStringLiteral("time set");
    case Command::Download:
        return QStringLiteral("download");
    case Command::Help:
        return QStringLiteral("help");
    case Command::None:
        break;
    }
    return {};
}

struct OptionRule {
    QStringList names;
    bool takesValue;
    std::vector<Command> commands; // empty: every command
    std::function<QString(Options &, const QString &value)> apply;
};

std::optional<double> parseSeconds(const QString &text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::vector<OptionRule> optionRules() {
    using enum Command;
    return {
        {{"--device"},
         true,
         {},
         [](Options &o, const QString &v) {
             if (v.isEmpty())
                 return QStringLiteral("--device needs a device path");
             o.devicePath = v;
             return QString();
         }},
        {{"--serial"},
         true,
         {},
         [](Options &o, const QString &v) {
             o.serial = ParseSerialNumber(v);
             return o.serial ? QString()
                             : QStringLiteral("--serial: '%1' is not a serial number").arg(v);
         }},
        {{"--simulate"},
         false,
         {},
         [](Options &o, const QString &) {
             o.simulate = true;
             return QString();
         }},
        {{"--trace"},
         true,
         {},
         [](Options &o, const QString &v) {
             o.traceFile = v;
             return v.isEmpty() ? QStringLiteral("--trace needs a file name") : QString();
         }},
        {{"--timeout"},
         true,
         {},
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
        {{"-q", "--quiet"},
         false,
         {},
         [](Options &o, const QString &) {
             o.verbosity = Verbosity::Quiet;
             return QString();
         }},
        {{"-v", "--verbose"},
         false,
         {},
         [](Options &o, const QString &) {
             o.verbosity = Verbosity::Verbose;
             return QString();
         }},
        {{"--version"},
         false,
         {},
         [](Options &o, const QString &) {
             o.version = true;
             return QString();
         }},
        {{"--json"},
         false,
         {List, Read},
         [](Options &o, const QString &) {
             o.json = true;
             return QString();
         }},
        {{"-o", "--output"},
         true,
         {Read},
         [](Options &o, const QString &v) {
             o.outputFile = v;
             return v.isEmpty() ? QStringLiteral("-o needs a file name") : QString();
         }},
        {{"--set"},
         true,
         {Write},
         [](Options &o, const QString &v) {
             o.settings << v;
             return QString();
         }},
        {{"--verify"},
         false,
         {Write},
         [](Options &o, const QString &) {
             o.verify = true;
             return QString();
         }},
        {{"--at"},
         true,
         {TimeSet},
         [](Options &o, const QString &v) {
             o.at = ParseClockText(v);
             return o.at ? QString()
                         : QStringLiteral("--at: '%1' is not a time of the form "
                                          "\"YYYY-MM-DD HH:MM:SS\"")
                               .arg(v);
         }},
        {{"--image"},
         true,
         {Download},
         [](Options &o, const QString &v) {
             o.imageFile = v;
             return v.isEmpty() ? QStringLiteral("--image needs a file name") : QString();
         }},
    };
}

// Where an option was given, to check it against the command once that is known.
struct GivenOption {
    const OptionRule *rule;
    QString name;
    QString value;
};

} // namespace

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

ParsedCommandLine ParseCommandLine(const QStringList &arguments) {
    ParsedCommandLine parsed;
    Options &options = parsed.options;
    const std::vector<OptionRule> rules = optionRules();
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
        if (optionsEnded || argument == QLatin1String("-") ||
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
            }
            continue;
        }
        const OptionRule *rule = nullptr;
        for (const OptionRule &candidate : rules)
            if (candidate.names.contains(name))
                rule = &candidate;
        if (!rule)
            return fail(QStringLiteral("unknown option %1").arg(name));
        QString value;
        if (rule->takesValue) {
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

    // The command: one word, two for the clock.
    QStringList rest = positional;
    if (!rest.isEmpty()) {
        const QString word = rest.takeFirst();
        if (word == QLatin1String("list")) {
            options.command = Command::List;
        } else if (word == QLatin1String("read")) {
            options.command = Command::Read;
        } else if (word == QLatin1String("write")) {
            options.command = Command::Write;
        } else if (word == QLatin1String("download")) {
            options.command = Command::Download;
        } else if (word == QLatin1String("help")) {
            options.command = Command::Help;
        } else if (word == QLatin1String("time")) {
            const QString what = rest.isEmpty() ? QString() : rest.takeFirst();
            if (what == QLatin1String("read"))
                options.command = Command::TimeRead;
            else if (what == QLatin1String("set"))
                options.command = Command::TimeSet;
            else if (!help)
                return fail(what.isEmpty() ? QStringLiteral("time needs 'read' or 'set'")
                                           : QStringLiteral("time: unknown '%1'; use 'time read' "
                                                            "or 'time set'")
                                                 .arg(what));
            else
                options.command = Command::TimeRead;
        } else {
            return fail(QStringLiteral("unknown command '%1'").arg(word));
        }
    }

    if (options.command == Command::Help) {
        // "help read" and "help time set" ask about a command.
        const ParsedCommandLine inner = ParseCommandLine(rest);
        options.command = Command::None;
        options.helpFor = inner.error.isEmpty() ? inner.options.command : Command::None;
        help = true;
        rest.clear();
    }
    if (help) {
        if (options.command != Command::None)
            options.helpFor = options.command;
        options.command = Command::Help;
        return parsed;
    }
    for (const GivenOption &option : given) {
        if (!option.rule->commands.empty() &&
            std::find(option.rule->commands.begin(), option.rule->commands.end(),
                      options.command) == option.rule->commands.end()) {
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

    switch (options.command) {
    case Command::None:
        return fail(QStringLiteral("no command given"));
    case Command::Write:
        if (rest.size() > 1)
            return fail(QStringLiteral("write takes one file"));
        if (!rest.isEmpty())
            options.inputFile = rest.takeFirst();
        if (options.inputFile.isEmpty() && options.settings.isEmpty())
            return fail(QStringLiteral("write needs FILE.dat, FILE.json or --set FIELD=VALUE"));
        break;
    case Command::Download:
        if (rest.size() > 1)
            return fail(QStringLiteral("download takes one folder"));
        if (!rest.isEmpty())
            options.folder = rest.takeFirst();
        if (options.folder.isEmpty() == options.imageFile.isEmpty())
            return fail(QStringLiteral("download needs a FOLDER or --image FILE (one of them)"));
        break;
    default:
        break;
    }
    if (!rest.isEmpty())
        return fail(QStringLiteral("unexpected argument '%1'").arg(rest.first()));
    return parsed;
}

QString HelpText(Command command) {
    static const QString common = QStringLiteral(
        "\nOptions of every command:\n"
        "  --device PATH        use the module at this device path (see 'list')\n"
        "  --serial NUMBER      use the module with this serial number\n"
        "  --wait[=SECONDS]     wait for a module to appear (for ever without SECONDS)\n"
        "  --simulate           add a simulated module, so every command works with no "
        "hardware\n"
        "  --trace FILE         append every report written and read to FILE\n"
        "  --timeout SECONDS    give up when the module does not answer a report within\n"
        "                       SECONDS (default 5)\n"
        "  -q, --quiet          no progress bar and no completion messages\n"
        "  -v, --verbose        also show the conversation's log lines on standard error\n"
        "  -h, --help           this help; COMMAND --help for one command\n"
        "      --version        the program's version\n"
        "\nWith several modules attached, pick one with --device or --serial: talvorn-cli\n"
        "does not guess.\n");
    static const QString exitCodes = QStringLiteral(
        "\nExit status:\n"
        "  0  done\n"
        "  1  usage: a bad option, command, field or value, or a record that fails the "
        "checks\n"
        "  2  no module, or several and none picked\n"
        "  3  the module refused: not a TALVORN Web Server, in program mode, no clock, or\n"
        "     --verify found a difference\n"
        "  4  a file could not be read, parsed or written\n"
        "  5  the module stopped answering\n");

    QString text;
    switch (command) {
    case Command::List:
        text = QStringLiteral(
            "Usage: talvorn-cli list [--json] [options]\n\n"
            "Lists every TALVORN module attached: its device path, its revision and what\n"
            "that means (running, program-mode, other) and, for a module that is not in\n"
            "program mode, its appware version and serial number from a start exchange.\n"
            "Exits with 2 when there is none.\n\n"
            "  --json               one JSON array of objects (device, revision, state,\n"
            "                       serial, appware)\n");
        break;
    case Command::Read:
        text = QStringLiteral(
            "Usage: talvorn-cli read [-o FILE.dat] [--json] [options]\n\n"
            "Reads the module's configuration, MAC address, appware version and serial\n"
            "number and prints them as aligned text, one field a line.\n\n"
            "  -o, --output FILE    also save the configuration to FILE, the 168-byte .dat\n"
            "                       file the window saves (the old file stays whole when\n"
            "                       saving fails)\n"
            "  --json               print one JSON object instead; 'write' takes it back\n");
        break;
    case Command::Write:
        text = QStringLiteral(
            "Usage: talvorn-cli write [FILE.dat | FILE.json] [--set FIELD=VALUE ...] "
            "[--verify] [options]\n\n"
            "Writes a configuration to the module: from a .dat file the window saved, or from\n"
            "the JSON that 'read --json' prints, with each --set applied on top. Without a\n"
            "file the module's current configuration is read first. The record is checked\n"
            "as the window checks it before anything is sent.\n\n"
            "  --set FIELD=VALUE    change one field; may be given many times\n"
            "  --verify             read the configuration back and compare field by field\n\n"
            "Fields: ip, gateway, submask (four numbers with dots, as 192.168.0.20),\n"
            "device-name, ethernet-name, user-name, password (text), http-port (1 to 65534),\n"
            "dhcp, protected-password, all-password (on/off, yes/no, true/false, 1/0).\n");
        break;
    case Command::TimeRead:
    case Command::TimeSet:
        text = QStringLiteral(
            "Usage: talvorn-cli time read [options]\n"
            "       talvorn-cli time set [--at \"YYYY-MM-DD HH:MM:SS\"] [options]\n\n"
            "Reads the module's clock, or sets it and prints what the module then reports,\n"
            "as YYYY-MM-DD HH:MM:SS.\n\n"
            "  --at TIME            the time to set, local (default: this computer's clock "
            "now)\n");
        break;
    case Command::Download:
        text = QStringLiteral(
            "Usage: talvorn-cli download (FOLDER | --image FILE) [options]\n\n"
            "Packs FOLDER with the bundled packer, as the window does, or takes a packed\n"
            "image FILE, checks the image (not empty, at most 131000 bytes) before the module\n"
            "is touched, and downloads it. On a terminal a progress bar on standard error\n"
            "shows bytes, percent, rate and time left; in a pipe there is none.\n\n"
            "  --image FILE         download this image instead of packing a folder\n");
        break;
    case Command::Help:
    case Command::None:
        text = QStringLiteral(
            "Usage: talvorn-cli [options] COMMAND [command options]\n\n"
            "Configures TALVORN Ethernet web-server modules over USB from a terminal or a\n"
            "script, with the same conversations as talvorn-config.\n\n"
            "Commands:\n"
            "  list                 the modules attached\n"
            "  read                 the configuration, MAC address, version and serial number\n"
            "  write                write a configuration (.dat, JSON or --set FIELD=VALUE)\n"
            "  time read            the module's clock\n"
            "  time set             set the module's clock\n"
            "  download             pack a folder of web pages and download the image\n"
            "  help [COMMAND]       help on a command\n");
        break;
    }
    return text + common + exitCodes;
}

} // namespace talvorn::cli
