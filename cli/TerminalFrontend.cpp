#include "cli/TerminalFrontend.h"

#include <QRegularExpression>

namespace talvorn::cli {

QString OneLine(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
}

void TerminalFrontend::setProgress(ProgressBar *bar, std::function<std::int64_t()> bytesSent,
                                   std::int64_t total) {
    bar_ = bar;
    bytesSent_ = std::move(bytesSent);
    total_ = total;
}

void TerminalFrontend::addLogLine(const QString &line) {
    log << line;
    if (!verbose_)
        return;
    // A line of its own, also while a progress bar is on the screen.
    if (bar_ && bar_->active())
        err_(QStringLiteral("\n"));
    err_(device_ + QStringLiteral(": ") + line + QLatin1Char('\n'));
}

void TerminalFrontend::setProgressVisible(bool visible) {
    if (!bar_)
        return;
    if (visible)
        bar_->start(total_);
    else
        bar_->finish(bytesSent_ ? bytesSent_() : 0);
}

void TerminalFrontend::setProgressPosition(int) {
    // The percentage is the window's; the terminal shows bytes, so it asks how many.
    if (bar_ && bytesSent_)
        bar_->update(bytesSent_());
}

} // namespace talvorn::cli
