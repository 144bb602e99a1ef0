#include "cli/TerminalFrontend.h"

#include <QRegularExpression>

namespace talvorn::cli {

QString OneLine(const QString &text) {
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return QString(text).replace(breaks, QStringLiteral(" ")).trimmed();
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
    if (!bar_)
        return;
    if (!bar_->active())
        bar_->start(total);
    bar_->update(done);
}

} // namespace talvorn::cli
