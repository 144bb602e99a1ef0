#include "cli/TerminalFrontend.h"

#include <QRegularExpression>

namespace talvorn::cli {

QString OneLine(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    const QStringList lines = text.trimmed().split(breaks, Qt::SkipEmptyParts);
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
