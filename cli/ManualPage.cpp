#include "cli/ManualPage.h"

#include "cli/CliOptions.h"
#include "cli/CommandTable.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace talvorn::cli {
namespace {

QString escaped(QString text) {
    return text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

QString bold(const QString &text) {
    return QStringLiteral("\\fB%1\\fR").arg(escaped(text));
}
QString italic(const QString &text) {
    return QStringLiteral("\\fI%1\\fR").arg(escaped(text));
}

// The usage lines of one command in its --help, without "Usage: " and without the
// options every command takes: "talvorn-cli write [FILE.dat | ...] [--verify]".
QString usageOf(const CommandInfo &info) {
    const QString start = QStringLiteral("talvorn-cli ") + info.name;
    QString usage;
    bool inside = false;
    for (const QString &line : info.usage.section(QStringLiteral("\n\n"), 0, 0).split('\n')) {
        const QString text = line.trimmed().remove(QRegularExpression(QStringLiteral("^Usage: ")));
        if (text.startsWith(QLatin1String("talvorn-cli ")))
            inside = text == start || text.startsWith(start + QLatin1Char(' '));
        else if (inside)
            usage += QLatin1Char(' ');
        if (inside)
            usage += text;
    }
    if (usage.isEmpty()) {
        // No usage of its own (help): its words and its operand.
        usage = start;
        if (info.operands.kind == OperandKind::CommandName)
            usage +=
                info.operands.min > 0 ? QStringLiteral(" COMMAND") : QStringLiteral(" [COMMAND]");
    }
    usage.remove(QRegularExpression(QStringLiteral(" \\[options\\]$")));
    return usage;
}

// The man page's SYNOPSIS: one entry a command, as its --help gives its usage.
QString synopsis() {
    QStringList entries;
    for (const CommandInfo &info : CommandTable()) {
        const QString rest =
            usageOf(info).mid(QStringLiteral("talvorn-cli ").size() + info.name.size());
        QString entry = QStringLiteral(".B talvorn-cli\n.RI [ options ]\n.B %1\n").arg(info.name);
        if (!rest.trimmed().isEmpty())
            entry += UsageAsRoff(rest.trimmed()) + QLatin1Char('\n');
        entries << entry;
    }
    return entries.join(QStringLiteral(".br\n"));
}

QString commands() {
    QString text;
    for (const CommandInfo &info : CommandTable())
        text += QStringLiteral(".TP\n.B %1\n%2\n").arg(info.name, info.manual);
    return text;
}

// ".BI \-\-device " PATH"", ".BR \-o ", " \-\-output " " \fIFILE\fR" and the like.
QString optionHead(const OptionInfo &option) {
    QStringList names;
    for (const QString &name : option.names)
        names << escaped(name);
    const QString joined = names.join(QStringLiteral(" \", \" "));
    const QString value = option.valueName;
    if (value.isEmpty())
        return (names.size() > 1 ? QStringLiteral(".BR ") : QStringLiteral(".B ")) + joined;
    if (value.startsWith(QLatin1Char('['))) // a value that may be left out
        return QStringLiteral(".BR %1 \" [\" \\fI%2\\fR ]").arg(joined, value.mid(1).chopped(1));
    if (value.contains(QLatin1Char('|'))) // literal choices
        return QStringLiteral(".BR %1 \" \" %2").arg(joined, value.split('|').join(" | "));
    if (names.size() == 1)
        return QStringLiteral(".BI %1 \" %2\"").arg(joined, value);
    return QStringLiteral(".BR %1 \" \" \\fI%2\\fR").arg(joined, value);
}

QString options() {
    // An option with a meaning for each of several commands (-o) is one entry, its
    // meanings one after the other.
    std::vector<std::pair<const OptionInfo *, QStringList>> entries;
    for (const OptionInfo &option : OptionTable()) {
        auto same = std::find_if(entries.begin(), entries.end(), [&](const auto &entry) {
            return entry.first->names == option.names;
        });
        if (same == entries.end())
            entries.push_back({&option, {option.manual}});
        else
            same->second << option.manual;
    }
    QString text;
    for (const auto &[option, manual] : entries)
        text += QStringLiteral(".TP\n%1\n%2\n").arg(optionHead(*option), manual.join('\n'));
    return text;
}

} // namespace

QString UsageAsRoff(const QString &usage) {
    // Words and quoted values; brackets, bars, blanks and "..." stay in the roman font.
    static const QRegularExpression token(QStringLiteral("\"[^\"]*\"|[^\\s\\[\\]()|\"]+"));
    QString roff;
    qsizetype at = 0;
    for (auto it = token.globalMatch(usage); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        roff += usage.mid(at, match.capturedStart() - at);
        const QString word = match.captured();
        if (word == QLatin1String("..."))
            roff += word;
        else if (word.startsWith(QLatin1Char('-')) || word == word.toLower())
            roff += bold(word); // an option or a word typed as it stands
        else
            roff += italic(word); // a value to fill in: FILE, "YYYY-MM-DD HH:MM:SS"
        at = match.capturedEnd();
    }
    return roff + usage.mid(at);
}

QString ManualPage(const QString &page) {
    const std::pair<const char *, QString> lists[] = {
        {"@SYNOPSIS@\n", synopsis()},
        {"@COMMANDS@\n", commands()},
        {"@OPTIONS@\n", options()},
    };
    QString text = page;
    for (const auto &[placeholder, list] : lists) {
        if (!text.contains(QLatin1String(placeholder)))
            return {};
        text.replace(QLatin1String(placeholder), list);
    }
    return text;
}

} // namespace talvorn::cli
