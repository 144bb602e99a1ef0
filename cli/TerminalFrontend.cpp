#include "cli/TerminalFrontend.h"

#include <QStringList>

namespace talvorn::cli {

QString OneLine(const QString &text) {
    // Split by hand, not with a regular expression: provision's worker threads say their
    // errors through here, and a regular expression leaves thread-local state whose
    // clean-up at a thread's end crashes the Windows build (MinGW frees that storage first).
    QStringList lines;
    for (const QString &piece : QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (const QString trimmed = piece.trimmed(); !trimmed.isEmpty())
            lines << trimmed;
    QString line;
    for (const QString &piece : lines) {
        // A line that starts a sentence of its own keeps a stop before it on one line
        // ("... Maximum 131000 bytes. File size is ..."); one that goes on with the
        // sentence ("does not support / the real time clock.") only a blank.
        if (!line.isEmpty()) {
            const bool newSentence =
                piece.front().isUpper() && !QStringLiteral(".:;!?,").contains(line.back());
            line += QLatin1String(newSentence ? ". " : " ");
        }
        line += piece;
    }
    return line;
}

void TerminalFrontend::addLogLine(const QString &line) {
    if (!verbose_)
        return;
    // A line of its own, also while a progress bar is on the screen.
    if (bar_ && bar_->active())
        err_(QStringLiteral("\n"));
    err_(device_ + QStringLiteral(": ") + line + QLatin1Char('\n'));
}

void TerminalFrontend::showProgress(std::int64_t done, std::int64_t total) {
    if (progressHandler_)
        progressHandler_(done, total);
    if (!bar_)
        return;
    if (!bar_->active())
        bar_->start(total);
    bar_->update(done);
}

} // namespace talvorn::cli
