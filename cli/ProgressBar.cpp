/*
 * Draws a one-line progress bar through the writer callback, starting each draw with a carriage
 * return. start sets the total and the start time and draws zero. update redraws only once
 * kRedrawInterval has passed since the last draw. finish draws the final state with the elapsed
 * time, ends the line and lets a new start begin. The clock can be supplied, so the times are
 * whatever it returns.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <cmath>

namespace talvorn::cli {
namespace {

constexpr int kBarWidth = 24;
// Before this much time has passed the rate says nothing yet.
constexpr double kMinSecondsForRate = 0.2;

QString minutesSeconds(double seconds) {
    // Negative times show as 0:00. 75.6 seconds rounds to 76, which shows as "1:16".
    const auto whole = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgressBar::ProgressBar(Writer write, Clock clock)
    : write_(std::move(write)), clock_(std::move(clock)) {}

QString ProgressBar::Line(std::int64_t done, std::int64_t total, double seconds, bool finished) {
    // done is held within 0..total, and a total of zero or less shows an empty bar at 0%. With
    // 55040 of 131000, the bar is 42% and 55040*24/131000 gives 10 filled cells.
    done = std::clamp<std::int64_t>(done, 0, std::max<std::int64_t>(total, 0));
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 0;
    const int filled = total > 0 ? static_cast<int>(done * kBarWidth / total) : 0;
    QString line = QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
                   QString(kBarWidth - filled, QLatin1Char('-')) + QLatin1Char(']');
    line += QStringLiteral(" %1%").arg(percent, 3);
    line += QStringLiteral("  %1/%2 bytes").arg(done).arg(total);
    // At the end the whole time counts, however short it was.
    const bool rateKnown = done > 0 && seconds > 0 && (finished || seconds >= kMinSecondsForRate);
    const double rate = rateKnown ? double(done) / seconds : 0;
    line += rateKnown ? QStringLiteral("  %1 kB/s").arg(rate / 1000, 0, 'f', 1)
                      : QStringLiteral("  -- kB/s");
    if (finished)
        line += QStringLiteral("  in ") + minutesSeconds(seconds);
    else if (rateKnown)
        line += QStringLiteral("  ") + minutesSeconds(double(total - done) / rate) +
                QStringLiteral(" left");
    else
        line += QStringLiteral("  -:-- left");
    return line;
}

void ProgressBar::start(std::int64_t total) {
    // A second start while active changes neither the total nor the start time.
    if (active_)
        return;
    active_ = true;
    total_ = total;
    startedAt_ = clock_();
    lastLength_ = 0;
    draw(0, false);
}

void ProgressBar::update(std::int64_t done) {
    // start sets drawnAt_ through draw, so the first update waits a full interval after start. An
    // update before start draws nothing.
    if (!active_ || clock_() - drawnAt_ < kRedrawInterval)
        return;
    draw(done, false);
}

void ProgressBar::finish(std::int64_t done) {
    if (!active_)
        return;
    draw(done, true);
    // The newline leaves later output on a fresh line instead of over the bar.
    write_(QStringLiteral("\n"));
    active_ = false;
}

void ProgressBar::draw(std::int64_t done, bool finished) {
    drawnAt_ = clock_();
    const double seconds = std::chrono::duration<double>(drawnAt_ - startedAt_).count();
    QString line = Line(done, total_, seconds, finished);
    const qsizetype length = line.size();
    // Blanks over what a longer line before left on the screen.
    if (length < lastLength_)
        line += QString(lastLength_ - length, QLatin1Char(' '));
    lastLength_ = length;
    write_(QLatin1Char('\r') + line);
}

} // namespace talvorn::cli
