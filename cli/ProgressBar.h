#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

namespace talvorn::cli {

// A one-line progress bar for a terminal, redrawn in place with a carriage return:
//   [##########--------------]  42%  55040/131000 bytes  41.3 kB/s  0:01 left
// Only drawn when the stream is a terminal; in a pipe the caller makes none.
class ProgressBar {
  public:
    using Writer = std::function<void(const QString &)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // How often the line is redrawn at most: fast enough to look live, rare enough that a
    // download of 4094 reports does not spend its time on the terminal.
    static constexpr std::chrono::milliseconds kRedrawInterval{100};

    explicit ProgressBar(Writer write, Clock clock = &std::chrono::steady_clock::now);

    void start(std::int64_t total);
    void update(std::int64_t done);
    // Draws the last state and ends the line. Does nothing when not started.
    void finish(std::int64_t done);
    bool active() const { return active_; }

    // The line for `done` of `total` bytes after `seconds`; `finished` shows the time taken
    // instead of the time left.
    static QString Line(std::int64_t done, std::int64_t total, double seconds, bool finished);

  private:
    void draw(std::int64_t done, bool finished);

    Writer write_;
    Clock clock_;
    bool active_ = false;
    std::int64_t total_ = 0;
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::steady_clock::time_point drawnAt_;
    qsizetype lastLength_ = 0;
};

} // namespace talvorn::cli
