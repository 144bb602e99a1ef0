#include "cli/WindowsCommandLine.h"

#include <QRegularExpression>

namespace talvorn::cli {
namespace {

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool startsAsPath(const QString &word) {
    static const QRegularExpression path(QStringLiteral(R"(^([A-Za-z]:[\\/]|\\\\|\.{1,2}[\\/]))"));
    return path.match(word).hasMatch();
}

// Quotes from `from` to the line's end that are not escaped by an odd run of backslashes.
qsizetype plainQuotes(const QString &line, qsizetype from) {
    qsizetype quotes = 0;
    qsizetype backslashes = 0;
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('"') && backslashes % 2 == 0)
            ++quotes;
        backslashes = line[i] == QLatin1Char('\\') ? backslashes + 1 : 0;
    }
    return quotes;
}

} // namespace

QStringList SplitWindowsCommandLine(const QString &line) {
    QStringList words;
    qsizetype i = 0;
    const qsizetype end = line.size();
    while (i < end && isBlank(line[i]))
        ++i;
    if (i == end)
        return words;

    // The program's name: quotes only group, backslashes are plain.
    QString name;
    bool quoted = false;
    for (; i < end && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == QLatin1Char('"'))
            quoted = !quoted;
        else
            name += line[i];
    }
    words << name;

    while (true) {
        while (i < end && isBlank(line[i]))
            ++i;
        if (i == end)
            break;
        QString word;
        quoted = false;
        while (i < end && (quoted || !isBlank(line[i]))) {
            const QChar c = line[i];
            if (c == QLatin1Char('\\')) {
                qsizetype run = 0;
                while (i + run < end && line[i + run] == QLatin1Char('\\'))
                    ++run;
                const bool beforeQuote = i + run < end && line[i + run] == QLatin1Char('"');
                if (!beforeQuote) {
                    word += QString(run, QLatin1Char('\\'));
                    i += run;
                    continue;
                }
                const qsizetype afterQuote = i + run + 1;
                const bool quoteEnds = afterQuote == end || isBlank(line[afterQuote]);
                // Read as an escaped quote, this would leave the quote open and the rest of
                // the line unbalanced ("site\" -o "C:\out dir\b.bin", as .bat files write a
                // folder); read as a closing quote, the rest pairs up.
                const bool restPairs = plainQuotes(line, afterQuote) % 2 == 0;
                if (run % 2 == 1 && quoted && quoteEnds && (startsAsPath(word) || restPairs)) {
                    // A folder's trailing backslash before its closing quote.
                    word += QString(run, QLatin1Char('\\'));
                    quoted = false;
                    i = afterQuote;
                    continue;
                }
                word += QString(run / 2, QLatin1Char('\\'));
                i += run;
                if (run % 2 == 1) {
                    word += QLatin1Char('"');
                    ++i;
                }
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Inside quotes, "" is one literal quote.
                if (quoted && i + 1 < end && line[i + 1] == QLatin1Char('"')) {
                    word += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            word += c;
            ++i;
        }
        words << word;
    }
    return words;
}

} // namespace talvorn::cli
