/*
 * Builds the --help text, either for the whole program or for one command. HelpText starts from
 * the command's own usage, or from the general usage with one line per command in CommandTable. It
 * then splits OptionsOf(command) into the command's own options and those tied to no command, and
 * lays both out through optionLines with every help text starting at one shared column. The text
 * always ends with the note on picking a module and the exit status table. Only a named command
 * other than help gets an "Options:" section.
 */
#include "cli/CliOptions.h"

namespace talvorn::cli {
namespace {

// Where an option's help starts on its line in --help.
constexpr qsizetype kHelpColumn = 23;

// "  -o, --output FILE    help", the help's further lines under its first.
QString optionLines(const std::vector<const OptionInfo *> &options) {
    QString text;
    for (const OptionInfo *option : options) {
        QString head = QStringLiteral("  ");
        // A first name without "--" is a short one, so the names follow the indent directly. A
        // long-only option gets four more spaces, so its name lines up with the long name after
        // "-o, ".
        if (!option->names.first().startsWith(QLatin1String("--")))
            head += option->names.join(QStringLiteral(", "));
        else
            head += QStringLiteral("    ") + option->names.join(QStringLiteral(", "));
        if (!option->valueName.isEmpty())
            head += QLatin1Char(' ') + option->valueName;
        const QStringList help = option->help.split(QLatin1Char('\n'));
        // A head of 23 characters or more leaves no blank before the column, so its help starts on
        // the next line. "  -o, --output FILE" is 19 characters, so it is padded to 23 instead.
        if (head.size() + 1 > kHelpColumn)
            text +=
                head + QLatin1Char('\n') + QString(kHelpColumn, QLatin1Char(' ')) + help.first();
        else
            text += head.leftJustified(kHelpColumn) + help.first();
        text += QLatin1Char('\n');
        // Each line after the first of a multi-line help is indented to the column and has no
        // head.
        for (qsizetype i = 1; i < help.size(); ++i)
            text += QString(kHelpColumn, QLatin1Char(' ')) + help.at(i) + QLatin1Char('\n');
    }
    return text;
}

QString commandText(const CommandInfo *command) {
    // A command's own usage replaces the general text entirely, including the command list.
    if (command && !command->usage.isEmpty())
        return command->usage;
    QString text = QStringLiteral(
        "Usage: talvorn-cli [options] COMMAND [command options]\n\n"
        "Configures TALVORN Ethernet web-server modules over USB from a terminal or a\n"
        "script, with the same conversations as talvorn-config.\n\n"
        "Commands:\n");
    for (const CommandInfo &info : CommandTable()) {
        // The name is padded to 20 so that, after the two-space indent and one blank, each summary
        // starts at column 23. A longer name pushes its summary right, because leftJustified does
        // not cut.
        const QString name = IsHelp(&info) ? QStringLiteral("help [COMMAND]") : info.name;
        text += QStringLiteral("  ") + name.leftJustified(kHelpColumn - 3) + QLatin1Char(' ') +
                info.summary + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString HelpText(const CommandInfo *command) {
    static const QString picking = QStringLiteral(
        "\nWith several modules attached, pick one with --device or --serial: talvorn-cli\n"
        "does not guess.\n");
    static const QString exitCodes = QStringLiteral(
        "\nExit status:\n"
        "  0  done (diff: nothing would change)\n"
        "  1  usage: a bad option, command, field or value, or a record that fails\n"
        "     the checks, whichever source gives it (--set, a JSON file, a plan, a\n"
        "     .dat file)\n"
        "  2  no module, or several and none picked\n"
        "  3  the module refused: not a TALVORN Web Server, in program mode, no clock,\n"
        "     --verify found a difference, or no row of the plan for its serial number\n"
        "  4  a file could not be read, parsed or written (not found, not JSON, too\n"
        "     large, a key twice, a full or read-only disk), standard output could not\n"
        "     be written, a folder holds no files, or an image is empty or over\n"
        "     131000 bytes\n"
        "  5  the module stopped answering or was unplugged; the message says what\n"
        "     that leaves on the module\n"
        "  6  TALVORN is in use by another program\n"
        "  7  diff: a write would change something\n"
        "  8  provision: some modules failed; the summary names each and why\n"
        "  130, 143  stopped by Ctrl-C (SIGINT) or SIGTERM after the current exchange,\n"
        "     or at once while a report waits for its reply; the message says what\n"
        "     that leaves on the module; while waiting for a module (--wait), at once,\n"
        "     and nothing was sent\n");

    // A null command, or help itself, gets the general text and only the options of every command.
    const bool general = !command || IsHelp(command);
    std::vector<const OptionInfo *> own;
    std::vector<const OptionInfo *> common;
    for (const OptionInfo *option : OptionsOf(command))
        (option->commands.empty() ? common : own).push_back(option);
    QString text = commandText(command);
    if (!general && !own.empty())
        text += QStringLiteral("\nOptions:\n") + optionLines(own);
    text +=
        QStringLiteral("\nOptions of every command:\n") + optionLines(common) + picking + exitCodes;
    return text;
}

} // namespace talvorn::cli
