/*
 * Generates the bash and zsh completion scripts as text from the option and command tables. Small
 * helpers turn the tables into word lists (command first words, group subcommands, option names,
 * field words) and into shell fragments (file globs, zsh _arguments specs), and BashCompletion and
 * ZshCompletion splice these into fixed script text. A command name with a space is read as a
 * group word followed by the rest. The bash script finds the command by scanning the typed words
 * and skipping each value-taking option's value; the zsh script leaves that to _arguments and its
 * states.
 */
#include "cli/ShellCompletion.h"

#include "cli/CliOptions.h"
#include "cli/ConfigFieldNames.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace talvorn::cli {
namespace {

// Every name of every option given, in order, so an option with a short and a long form adds both.
QStringList allNames(const std::vector<const OptionInfo *> &options) {
    QStringList names;
    for (const OptionInfo *option : options)
        names << option->names;
    return names;
}

// The options whose value is the next word, so the scan for the command passes over it.
QStringList valueOptions(ValueKind kind = ValueKind::None) {
    QStringList names;
    for (const OptionInfo &option : OptionTable()) {
        // --wait's value is optional; a number after it is no command either way.
        if (option.value == ValueKind::None || option.valueName.startsWith(QLatin1Char('[')))
            continue;
        // With the default kind, every option that requires a value is listed; a given kind
        // narrows the list, e.g. ValueKind::Device to the device options.
        if (kind == ValueKind::None || option.value == kind)
            names << option.names;
    }
    names.removeDuplicates(); // -o: one name, a meaning for each command
    return names;
}

// Each configuration field name followed by '=', so a completed word stops where its value begins.
QStringList fieldWords() {
    QStringList words;
    for (const QString &name : ConfigFieldNames())
        words << name + QLatin1Char('=');
    return words;
}

// The first word of each command name, each only once, in table order: all of a group's commands
// add the same word.
QStringList firstWords() {
    QStringList words;
    for (const CommandInfo &info : CommandTable()) {
        const QString first = info.name.section(QLatin1Char(' '), 0, 0);
        if (!words.contains(first))
            words << first;
    }
    return words;
}

// Everything after the first space of each command name that starts with the group and a space;
// empty when the word names no group.
QStringList groupWords(const QString &group) {
    QStringList words;
    for (const CommandInfo &info : CommandTable())
        if (info.name.startsWith(group + QLatin1Char(' ')))
            words << info.name.section(QLatin1Char(' '), 1);
    return words;
}

// First words that have at least one subcommand; the scripts complete a second word after these.
QStringList groups() {
    QStringList names;
    for (const QString &word : firstWords())
        if (!groupWords(word).isEmpty())
            names << word;
    return names;
}

// Of the command's options, only those tied to particular commands; the common ones reach every
// command through the shared list.
std::vector<const OptionInfo *> ownOptions(const CommandInfo &command) {
    std::vector<const OptionInfo *> own;
    for (const OptionInfo *option : OptionsOf(&command))
        if (!option->commands.empty())
            own.push_back(option);
    return own;
}

std::vector<const OptionInfo *> commonOptions() {
    std::vector<const OptionInfo *> common;
    for (const OptionInfo &option : OptionTable())
        if (option.commands.empty())
            common.push_back(&option);
    return common;
}

// A file name ending for compgen's -X, in any case, with no extglob: "*.[cC][sS][vV]".
QString anyCaseEnding(const QString &extension) {
    QString pattern = QStringLiteral("*.");
    // Letters become a bracket holding both cases; other characters are kept as they are.
    for (const QChar c : extension)
        pattern +=
            c.isLetter() ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper()) : QString(c);
    return pattern;
}

// The file endings an operand or option value takes; none: any file.
QStringList fileEndings(OperandKind kind) {
    // ConfigFile takes .dat and .json; every other kind, ImageFile included, takes any file.
    return kind == OperandKind::ConfigFile ? QStringList{"dat", "json"} : QStringList{};
}
QStringList fileEndings(const OptionInfo &option) {
    // "FILE.csv" names its ending; "FILE" any.
    const qsizetype dot = option.valueName.lastIndexOf(QLatin1Char('.'));
    // Only the text after the last dot counts: "FILE.tar.gz" would give "gz".
    return dot < 0 ? QStringList{} : QStringList{option.valueName.mid(dot + 1)};
}

// Each ending becomes a single-quoted any-case pattern argument; with none, the bare call makes
// _talvorn_cli_files offer every file.
QString bashFiles(const QStringList &endings) {
    QString call = QStringLiteral("_talvorn_cli_files");
    for (const QString &ending : endings)
        call += QStringLiteral(" '%1'").arg(anyCaseEnding(ending));
    return call;
}

QString bashOperand(OperandKind kind) {
    switch (kind) {
    case OperandKind::ConfigFile:
    case OperandKind::ImageFile:
        return bashFiles(fileEndings(kind));
    case OperandKind::Folder:
        return QStringLiteral("_talvorn_cli_folders");
    case OperandKind::CommandName:
        return QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))")
            .arg(firstWords().join(QLatin1Char(' ')));
    case OperandKind::None:
        break;
    }
    return {};
}

// The options that add the simulated module: the device list is asked with them.
QStringList simulateOptions() {
    // Every option name starting with --simulate; the bash script matches each of them both bare
    // and with a value.
    QStringList names;
    for (const OptionInfo &option : OptionTable())
        for (const QString &name : option.names)
            if (name.startsWith(QLatin1String("--simulate")))
                names << name;
    return names;
}

// For zsh's _arguments: a description in brackets, quoted with single quotes. The help's
// lines joined, up to its first "; ", so it fits beside the option.
QString zshDescription(const QString &help) {
    // Example: "Reads a file\nquickly; slower otherwise" becomes "Reads a file quickly". A "; "
    // found at index 0 does not truncate, so such help keeps its text.
    QString text = QString(help).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (const qsizetype end = text.indexOf(QLatin1String("; ")); end > 0)
        text.truncate(end);
    // A quote inside single quotes is written as close, escaped quote, reopen; brackets and colons
    // get a backslash so _arguments does not read them as spec syntax.
    text.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    for (const char *special : {"[", "]", ":"})
        text.replace(QLatin1String(special), QStringLiteral("\\") + QLatin1String(special));
    return text;
}

// Files with these endings (and folders, as _files always offers); any file without one.
QString zshFiles(const QStringList &endings) {
    if (endings.isEmpty())
        return QStringLiteral("_files");
    // Example: dat and json give _files -g "*.(dat|json)(-.)", where the (-.) qualifier keeps
    // plain files and links to them.
    return QStringLiteral("_files -g \"*.(%1)(-.)\"").arg(endings.join(QLatin1Char('|')));
}

// The _arguments action for an option's value: a file glob, folders, a column of the module list,
// an inline list of choices, or the field words.
QString zshAction(const OptionInfo &option) {
    switch (option.value) {
    case ValueKind::File:
        return zshFiles(fileEndings(option));
    case ValueKind::Folder:
        return QStringLiteral("_files -/");
    case ValueKind::Device:
        return QStringLiteral("_talvorn_cli_modules 1");
    case ValueKind::Serial:
        return QStringLiteral("_talvorn_cli_modules 4");
    case ValueKind::Choice:
        return QStringLiteral("(%1)").arg(option.choices.join(QLatin1Char(' ')));
    case ValueKind::Field:
        return QStringLiteral("_talvorn_cli_fields");
    case ValueKind::Number:
    case ValueKind::Text:
    case ValueKind::None:
        break;
    }
    // A single space is the action that shows the message but offers no matches; numbers and free
    // text get it.
    return QStringLiteral(" ");
}

QString zshArgument(const OptionInfo &option) {
    const QString description = zshDescription(option.help);
    // Field options may be given many times: '*' lets _arguments offer them again, and they carry
    // no exclusion list.
    const bool repeated = option.value == ValueKind::Field;
    QString exclusion;
    QString names;
    if (option.names.size() > 1) {
        // Once either name is typed, both are excluded; zsh expands the brace, as in
        // {-o,--output}, into one quoted spec per name.
        exclusion = QStringLiteral("'(%1)'").arg(option.names.join(QLatin1Char(' ')));
        names = QStringLiteral("{%1}").arg(option.names.join(QLatin1Char(',')));
    } else {
        names = option.names.first();
    }
    // The quoting opens after the exclusion or '*' and closes at the end: a single-name option
    // with no value comes out as -x'[help]'.
    QString argument = (repeated ? QStringLiteral("'*'") : exclusion) + names + QStringLiteral("'");
    if (option.value != ValueKind::None) {
        const bool optional = option.valueName.startsWith(QLatin1Char('['));
        // "=" takes the value after it or as the next word, "+" right after the letter too.
        argument += option.names.first().startsWith(QLatin1String("--")) ? QStringLiteral("=")
                                                                      : QStringLiteral("+");
        argument += QStringLiteral("[%1]").arg(description);
        QString valueName = option.valueName;
        valueName.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        // An optional value (its name in brackets) gets '::'; the message is the value name in
        // lower case, so "[SECONDS]" would give "::seconds:" followed by the action.
        argument += (optional ? QStringLiteral("::") : QStringLiteral(":")) + valueName.toLower() +
                QLatin1Char(':') + zshAction(option);
    } else {
        argument += QStringLiteral("[%1]").arg(description);
    }
    return argument + QLatin1Char('\'');
}

// Specs for the first positional argument, as message then action; CommandName offers the first
// words of command names.
QString zshOperand(OperandKind kind) {
    switch (kind) {
    case OperandKind::ConfigFile:
        return QStringLiteral("'1:configuration file:%1'").arg(zshFiles(fileEndings(kind)));
    case OperandKind::Folder:
        return QStringLiteral("'1:folder:_files -/'");
    case OperandKind::ImageFile:
        return QStringLiteral("'1:image file:_files'");
    case OperandKind::CommandName:
        return QStringLiteral("'1:command:(%1)'").arg(firstWords().join(QLatin1Char(' ')));
    case OperandKind::None:
        break;
    }
    return {};
}

} // namespace

// The script has three parts: file, folder and module helpers; _talvorn_cli_offer, which completes
// an option's value from $prev or else finds the command and offers its words; and _talvorn_cli,
// which rebuilds the typed words and calls it.
QString BashCompletion() {
    QString s = QStringLiteral(
        "# bash completion for talvorn-cli\n"
        "# Made from talvorn-cli's command and option tables when it is built.\n"
        "# Plain bash: the bash-completion package is not needed.\n\n"
        "# Files ending in one of the patterns given (any file without one), and folders.\n"
        "_talvorn_cli_files() {\n"
        "    local pattern IFS=$'\\n'\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    if (($# == 0)); then\n"
        "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        "    for pattern; do\n"
        "        COMPREPLY+=($(compgen -f -X \"!$pattern\" -- \"$cur\"))\n"
        "    done\n"
        "}\n\n"
        "_talvorn_cli_folders() {\n"
        "    local IFS=$'\\n'\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    COMPREPLY=($(compgen -d -- \"$cur\"))\n"
        "}\n\n"
        "# A column of what 'list' shows (1 the device, 4 the serial number), asked with the\n"
        "# options typed that add a simulated module.\n"
        "_talvorn_cli_modules() {\n"
        "    local i listing=()\n"
        "    for ((i = 1; i < cword; i++)); do\n"
        "        case ${words[i]} in\n");
    // --simulate N lists N modules: the count goes with it, and nothing else typed does.
    s += QStringLiteral("            --simulate=[0-9]*) listing=(\"${words[i]}\") ;;\n"
                        "            --simulate)\n"
                        "                listing=(--simulate)\n"
                        "                [[ ${words[i + 1]} =~ ^[0-9]+$ ]] && "
                        "listing=(\"--simulate=${words[i + 1]}\") ;;\n");
    // Any other --simulate spelling, or one whose value is not a number, still adds the module, so
    // the list is asked with a bare --simulate; bash takes the first matching arm, so the numeric
    // forms above win.
    QStringList simulate;
    for (const QString &name : simulateOptions())
        simulate << name << name + QStringLiteral("=*");
    s += QStringLiteral("            %1) listing=(--simulate) ;;\n")
             .arg(simulate.join(QLatin1Char('|')));
    // Runs the program as typed, with a leading ~ expanded, the --simulate words found and list;
    // awk skips the heading row and '-' cells and prints the column asked for.
    s += QStringLiteral("        esac\n"
                        "    done\n"
                        "    COMPREPLY=($(compgen -W \"$(\"${words[0]/#\\~/$HOME}\" "
                        "\"${listing[@]}\" list 2>/dev/null |\n"
                        "        awk -v column=\"$1\" 'NR > 1 && $column != \"-\" {print $column}')\" "
                        "-- \"$cur\"))\n"
                        "}\n\n");

    s += QStringLiteral("_talvorn_cli_offer() {\n");
    s += QStringLiteral("    local common=\"%1\"\n")
             .arg(allNames(commonOptions()).join(QLatin1Char(' ')));
    s += QStringLiteral("    local fields=\"%1\"\n\n").arg(fieldWords().join(QLatin1Char(' ')));
    s += QStringLiteral("    case $prev in\n");
    // File options grouped by the endings they take.
    std::vector<std::pair<QStringList, QStringList>> fileOptions; // endings, names
    // Example: two options whose value names both end in .csv share one arm, a|b), which calls
    // _talvorn_cli_files with one any-case .csv pattern; a name already in a group is not added
    // twice.
    for (const OptionInfo &option : OptionTable()) {
        if (option.value != ValueKind::File)
            continue;
        const QStringList endings = fileEndings(option);
        auto group = std::find_if(fileOptions.begin(), fileOptions.end(),
                                  [&](const auto &entry) { return entry.first == endings; });
        if (group == fileOptions.end())
            group = fileOptions.insert(fileOptions.end(), {endings, {}});
        for (const QString &name : option.names)
            if (!group->second.contains(name))
                group->second << name;
    }
    for (const auto &[endings, names] : fileOptions)
        s += QStringLiteral("        %1)\n            %2; return ;;\n")
                 .arg(names.join(QLatin1Char('|')), bashFiles(endings));
    s += QStringLiteral("        %1)\n            _talvorn_cli_modules 1; return ;;\n")
             .arg(valueOptions(ValueKind::Device).join(QLatin1Char('|')));
    s += QStringLiteral("        %1)\n            _talvorn_cli_modules 4; return ;;\n")
             .arg(valueOptions(ValueKind::Serial).join(QLatin1Char('|')));
    for (const OptionInfo &option : OptionTable())
        if (option.value == ValueKind::Choice)
            s += QStringLiteral("        %1)\n            COMPREPLY=($(compgen -W \"%2\" -- "
                                "\"$cur\")); return ;;\n")
                     .arg(option.names.join(QLatin1Char('|')), option.choices.join(QLatin1Char(' ')));
    // nospace keeps the cursor right after 'name=' so the value can be typed at once.
    s += QStringLiteral("        %1)\n            compopt -o nospace 2>/dev/null\n"
                        "            COMPREPLY=($(compgen -W \"$fields\" -- \"$cur\")); return ;;\n")
             .arg(valueOptions(ValueKind::Field).join(QLatin1Char('|')));
    // Numbers and free text get no offer, so no command or option is suggested in a value's place.
    // Options with optional values are not among these and complete as usual.
    QStringList free = valueOptions(ValueKind::Number) + valueOptions(ValueKind::Text);
    s += QStringLiteral("        %1)\n            return ;;\n").arg(free.join(QLatin1Char('|')));
    s += QStringLiteral("    esac\n\n");

    // Commands without subcommands end the scan at their own word.
    QStringList single;
    for (const QString &word : firstWords())
        if (!groups().contains(word))
            single << word;
    s += QStringLiteral("    local command=\"\" i\n"
                        "    for ((i = 1; i < cword; i++)); do\n"
                        "        case ${words[i]} in\n");
    s += QStringLiteral("            %1) command=${words[i]}; break ;;\n")
             .arg(single.join(QLatin1Char('|')));
    // A group also takes the next word when one lies before the cursor, giving "group sub";
    // otherwise the command is the group alone, which offers its subcommands.
    s += QStringLiteral("            %1)\n"
                        "                command=${words[i]}\n"
                        "                (( i + 1 < cword )) && command=\"$command ${words[i+1]}\"\n"
                        "                break ;;\n")
             .arg(groups().join(QLatin1Char('|')));
    // An option with a required value skips the next word, so a value spelled like a command is
    // not taken for one.
    s += QStringLiteral("            %1) ((i++)) ;;\n").arg(valueOptions().join(QLatin1Char('|')));
    s += QStringLiteral("        esac\n    done\n\n    case $command in\n");
    s += QStringLiteral("        \"\") COMPREPLY=($(compgen -W \"%1 $common\" -- \"$cur\")) ;;\n")
             .arg(firstWords().join(QLatin1Char(' ')));
    for (const QString &group : groups())
        s += QStringLiteral("        %1) COMPREPLY=($(compgen -W \"%2\" -- \"$cur\")) ;;\n")
                 .arg(group, groupWords(group).join(QLatin1Char(' ')));
    for (const CommandInfo &info : CommandTable()) {
        // Names with a space are quoted, because a case pattern cannot hold an unquoted space.
        const QString pattern =
            info.name.contains(QLatin1Char(' ')) ? QLatin1Char('"') + info.name + QLatin1Char('"')
                                                 : info.name;
        const QString options =
            QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))")
                .arg((allNames(ownOptions(info)) << "$common").join(QLatin1Char(' ')));
        // Help completes only its operand. A command without operands completes only options. Any
        // other command completes options when the word starts with '-', and its operand
        // otherwise.
        if (IsHelp(&info)) {
            s +=
                QStringLiteral("        %1) %2 ;;\n").arg(pattern, bashOperand(info.operands.kind));
        } else if (info.operands.kind == OperandKind::None) {
            s += QStringLiteral("        %1) %2 ;;\n").arg(pattern, options);
        } else {
            s += QStringLiteral("        %1)\n"
                                "            if [[ $cur == -* ]]; then\n"
                                "                %2\n"
                                "            else\n"
                                "                %3\n"
                                "            fi ;;\n")
                     .arg(pattern, options, bashOperand(info.operands.kind));
        }
    }
    s += QStringLiteral("    esac\n}\n\n");
    // Example: typing --device=sim:ta arrives as --device, =, sim, :, ta. The loop joins these,
    // the =-split gives prev --device and cur sim:ta, and the replies lose their "sim:" prefix so
    // bash places them after the ':' break.
    s += QStringLiteral(
        "_talvorn_cli() {\n"
        "    local cur prev words=() cword i glue=0\n"
        "    # The words as typed: bash also breaks a word at ':' and '=' (sim:talvorn-0,\n"
        "    # --option=value), each break a word of its own; joined again here.\n"
        "    for ((i = 0; i <= COMP_CWORD; i++)); do\n"
        "        if ((i > 0)) && [[ $glue == 1 || ${COMP_WORDS[i]} =~ ^[:=]+$ ]]; then\n"
        "            words[${#words[@]}-1]+=${COMP_WORDS[i]}\n"
        "        else\n"
        "            words+=(\"${COMP_WORDS[i]}\")\n"
        "        fi\n"
        "        [[ ${COMP_WORDS[i]} =~ ^[:=]+$ ]] && glue=1 || glue=0\n"
        "    done\n"
        "    cword=$((${#words[@]} - 1))\n"
        "    cur=${words[cword]}\n"
        "    prev=${words[cword-1]}\n"
        "    if [[ $cur == --*=* ]]; then\n"
        "        prev=${cur%%=*}\n"
        "        cur=${cur#*=}\n"
        "    fi\n"
        "    _talvorn_cli_offer\n"
        "    # Bash puts a reply in place of what follows the last break before the cursor.\n"
        "    local breaks=${COMP_WORDBREAKS//[^:=]/}\n"
        "    if [[ -n $breaks && $cur == *[\"$breaks\"]* ]]; then\n"
        "        local kept=${cur%\"${cur##*[\"$breaks\"]}\"}\n"
        "        COMPREPLY=(\"${COMPREPLY[@]#\"$kept\"}\")\n"
        "    fi\n"
        "}\n"
        "complete -F _talvorn_cli talvorn-cli\n");
    return s;
}

// The zsh script lets _arguments parse the options and the command word; a group's second word is
// folded into the name before each command's own _arguments call.
QString ZshCompletion() {
    // In the module helper, <-> matches a word of digits, and (i) gives an index past the end when
    // --simulate is absent, so the word after it is then empty.
    QString s = QStringLiteral(
        "#compdef talvorn-cli\n"
        "# zsh completion for talvorn-cli\n"
        "# Made from talvorn-cli's command and option tables when it is built.\n\n"
        "# A column of what 'list' shows (1 the device, 4 the serial number), asked with the\n"
        "# options typed that add a simulated module.\n"
        "_talvorn_cli_modules() {\n"
        "    local -a typed listing modules\n"
        "    local program\n"
        "    typed=(${(z)BUFFER})\n"
        "    program=${typed[(r)*talvorn-cli]:-talvorn-cli}\n"
        "    local at=${typed[(i)--simulate]}\n"
        "    if [[ -n ${typed[(r)--simulate=[0-9]*]} ]]; then\n"
        "        listing=(${typed[(r)--simulate=[0-9]*]})\n"
        "    elif [[ ${typed[at + 1]} == <-> ]]; then\n"
        "        listing=(--simulate=${typed[at + 1]})\n"
        "    elif [[ -n ${typed[(r)--simulate*]} ]]; then\n"
        "        listing=(--simulate)\n"
        "    fi\n"
        "    modules=(${(f)\"$(${program/#\\~/$HOME} $listing list 2>/dev/null |\n"
        "        awk -v column=$1 'NR > 1 && $column != \"-\" {print $column}')\"})\n"
        "    compadd -a modules\n"
        "}\n\n");
    // -S '' adds no suffix, so no space follows the '='.
    s += QStringLiteral("_talvorn_cli_fields() {\n    compadd -S '' %1\n}\n\n")
             .arg(fieldWords().join(QLatin1Char(' ')));
    s += QStringLiteral("_talvorn-cli() {\n    local curcontext=$curcontext state line\n"
                        "    local -a common commands\n    common=(\n");
    for (const OptionInfo *option : commonOptions())
        s += QStringLiteral("        %1\n").arg(zshArgument(*option));
    s += QStringLiteral("    )\n    commands=(\n");
    // A first word that names no command by itself, or whose summary is empty, is described as the
    // word followed by its subcommands joined with '|'.
    for (const QString &word : firstWords()) {
        QString summary;
        for (const CommandInfo &info : CommandTable())
            if (info.name == word)
                summary = info.summary;
        if (summary.isEmpty())
            summary = QStringLiteral("%1 %2").arg(word, groupWords(word).join(QLatin1Char('|')));
        s += QStringLiteral("        '%1:%2'\n").arg(word, zshDescription(summary));
    }
    // The '*::' spec narrows words to the arguments, so $words[1] is the command word and CURRENT
    // counts from it.
    s += QStringLiteral(
        "    )\n"
        "    _arguments -C $common ': :->command' '*:: :->argument' && return\n"
        "    case $state in\n"
        "        command) _describe -t commands command commands ;;\n"
        "        argument)\n"
        "            local name=$words[1]\n"
        "            case $name in\n");
    // At the second word, a group offers its subcommands; after that, the subcommand joins the
    // name and is shifted off, so the command's own _arguments sees its operand as argument 1.
    for (const QString &group : groups())
        s += QStringLiteral("                %1)\n"
                            "                    if (( CURRENT == 2 )); then\n"
                            "                        compadd %2\n"
                            "                        return\n"
                            "                    fi\n"
                            "                    name=\"$name $words[2]\"\n"
                            "                    shift words\n"
                            "                    (( CURRENT-- )) ;;\n")
                 .arg(group, groupWords(group).join(QLatin1Char(' ')));
    s += QStringLiteral("            esac\n            case $name in\n");
    // Help gets only its operand spec; every other command gets $common, its own options and its
    // operand spec, with each line continued by a backslash except the last.
    for (const CommandInfo &info : CommandTable()) {
        const QString pattern = info.name.contains(QLatin1Char(' '))
                                    ? QLatin1Char('"') + info.name + QLatin1Char('"')
                                    : info.name;
        QStringList specs;
        if (!IsHelp(&info)) {
            specs << QStringLiteral("$common");
            for (const OptionInfo *option : ownOptions(info))
                specs << zshArgument(*option);
        }
        if (info.operands.kind != OperandKind::None)
            specs << zshOperand(info.operands.kind);
        s += QStringLiteral("                %1)\n                    _arguments \\\n").arg(pattern);
        for (qsizetype i = 0; i < specs.size(); ++i)
            s += QStringLiteral("                        %1%2\n")
                     .arg(specs.at(i), i + 1 < specs.size() ? QStringLiteral(" \\") : QString());
        s += QStringLiteral("                    ;;\n");
    }
    s += QStringLiteral("            esac ;;\n    esac\n}\n\n_talvorn-cli \"$@\"\n");
    return s;
}

} // namespace talvorn::cli
