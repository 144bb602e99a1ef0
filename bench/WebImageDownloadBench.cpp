// The largest image downloaded through the real window, reader thread and sequencer,
// against the simulated module.
#include "app/MainUnit.h"
#include "sim/SimulatedBus.h"
#include "webimage/ProcessStarter.h"
#include "webimage/WebImageBuild.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "bench/BenchSummary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace talvorn;

namespace {

// Start report, begin-image, 4094 data reports, end-image: each one out and one back.
constexpr int kImageBytes = kMaxImageSize;
constexpr int kExchanges = (kImageBytes + 31) / 32 + 3;

// Boxes end the download being timed: the completion box, or any error.
class BenchDialogs final : public Dialogs {
  public:
    QEventLoop *loop = nullptr;
    bool ended = false; // a box came: possibly before the loop ran, inside the click
    bool failed = false;
    QString lastText;

    void error(const QString &text) override {
        failed = true;
        finish(text);
    }
    void information(const QString &text) override { finish(text); }
    Answer confirm(const QString &) override { return Answer::Cancel; }
    std::optional<QString> openFileName(const QString &) override { return std::nullopt; }
    std::optional<QString> saveFileName(const QString &, const QString &) override {
        return std::nullopt;
    }

  private:
    void finish(const QString &text) {
        lastText = text;
        ended = true;
        if (loop)
            loop->quit();
    }
};

// Stands in for the packer: writes the prepared image as Pages.bin, so the time is the
// download's, not a child process's.
class ImageAlreadyBuilt final : public ProcessStarter {
  public:
    QString fileName;
    QByteArray image;
    ProcessOutcome startAndWait(const QString &, const QStringList &) override {
        QFile pages(fileName);
        ProcessOutcome outcome;
        if (!pages.open(QIODevice::WriteOnly) || pages.write(image) != image.size())
            outcome.startError = EIO;
        return outcome;
    }
};

// The longest time the window's event loop went without serving a 1 ms timer: what a user
// feels as a frozen window.
class EventLoopStallProbe {
  public:
    EventLoopStallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void start() {
        last_ = std::chrono::steady_clock::now();
        timer_.start(1);
    }
    void stop() { timer_.stop(); }
    double longestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }

  private:
    QTimer timer_;
    std::chrono::steady_clock::time_point last_;
    std::chrono::steady_clock::duration longest_{};
};

// The same number of exchanges as a download, written and read straight through the
// module's handles with no window, thread or sequencer: the bus-bound time of this run,
// the module's reply latency and its overshoot included.
double plainLoopSeconds(SimulatedBus &bus, const std::string &path) {
    OpenResult writer = bus.open(path, OpenMode::Write);
    OpenResult reader = bus.open(path, OpenMode::Read);
    if (!writer.handle || !reader.handle)
        return 0;
    HidReport report{};
    report[1] = kStart;
    HidReport reply{};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i) {
        writer.handle->write(report);
        while (reader.handle->read(reply, 100) == 0) {
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DownloadLargestImage(benchmark::State &state) {
    const std::chrono::microseconds latency(state.range(0));
    const bool windowShown = state.range(1) != 0;
    QTemporaryDir profile, temp, program, source;
    SimulatedBus bus;
    const std::shared_ptr<SimulatedModule> module = bus.addModule(3);
    module->setRecordTranscript(false);
    module->setLatency(latency);

    QByteArray image(kImageBytes, '\0');
    for (int i = 0; i < kImageBytes; ++i)
        image[i] = char(i * 7 + 1);

    BenchDialogs dialogs;
    ImageAlreadyBuilt starter;
    starter.fileName = ImageFileName(temp.path() + QLatin1Char('/'));
    starter.image = image;
    Platform platform;
    platform.bus = &bus;
    platform.dialogs = &dialogs;
    platform.profileFolder = profile.path();
    platform.tempFolder = temp.path() + QLatin1Char('/');
    platform.programPath = program.path() + QStringLiteral("/talvorn-config");
    platform.now = [] { return QDateTime::currentDateTime(); };
    platform.processStarter = &starter;

    // The packer is stood in for, but the folder is still checked as the window checks it:
    // it needs a page.
    QFile page(source.filePath(QStringLiteral("index.htm")));
    if (!page.open(QIODevice::WriteOnly) || page.write("<h1>bench</h1>\n") < 0) {
        bench::fail(state, "cannot write the source folder's page");
        return;
    }
    page.close();

    auto form = std::make_unique<TMainForm>(platform);
    form->findChild<QLineEdit *>(QStringLiteral("SourceDirectoryEdit"))->setText(source.path());
    // As a user sees it: the Web Pages page in front, its progress bar painted at each step.
    auto *tabs = form->findChild<QTabWidget *>(QStringLiteral("AdvPageControl1"));
    tabs->setCurrentWidget(form->findChild<QWidget *>(QStringLiteral("WebPagesAdvTabSheet")));
    if (windowShown) {
        // A user clicks a window that is already painted: its first paint is not timed.
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            bench::fail(state, "the window was not shown");
            return;
        }
        QCoreApplication::processEvents();
    }
    auto *button = form->findChild<QPushButton *>(QStringLiteral("DownloadWebPagesButton"));

    std::chrono::steady_clock::duration total{};
    EventLoopStallProbe stalls;
    for (auto _ : state) {
        QEventLoop loop;
        dialogs.loop = &loop;
        dialogs.ended = false;
        QTimer::singleShot(std::chrono::seconds(60), &loop, [&] {
            dialogs.failed = true;
            loop.quit();
        });
        const auto start = std::chrono::steady_clock::now();
        stalls.start();
        button->click();
        // The reader thread may have run the whole download before the click handler
        // returned, its box shown from there.
        if (!dialogs.ended)
            loop.exec();
        stalls.stop();
        total += std::chrono::steady_clock::now() - start;
        dialogs.loop = nullptr;
        if (dialogs.failed) {
            bench::fail(state, "download failed: " + dialogs.lastText.toStdString());
            break;
        }
    }
    form->shutdownLink();
    if (dialogs.failed)
        return;
    // After the window's link is gone, so no reader thread takes these replies.
    const double plainSeconds = latency.count() > 0 ? plainLoopSeconds(bus, "sim:talvorn-0") : 0;
    const auto received = module->receivedImage();
    if (!module->imageComplete() || received.size() < std::size_t(kImageBytes) ||
        !std::equal(image.begin(), image.end(), received.begin(),
                    [](char a, std::uint8_t b) { return std::uint8_t(a) == b; })) {
        bench::fail(state, "the module did not receive the image");
        return;
    }

    const double seconds = std::chrono::duration<double>(total).count();
    const double exchanges = double(kExchanges) * double(state.iterations());
    state.counters["exchanges"] = kExchanges;
    state.counters["exchanges_per_s"] = exchanges / seconds;
    state.counters["us_per_exchange"] = seconds * 1e6 / exchanges;
    if (latency.count() > 0) {
        // The bus-bound floor: every exchange waits the module's reply latency.
        const double floorSeconds =
            double(kExchanges) * std::chrono::duration<double>(latency).count();
        state.counters["floor_ratio"] = seconds / double(state.iterations()) / floorSeconds;
        if (plainSeconds > 0)
            state.counters["plain_loop_ratio"] =
                seconds / double(state.iterations()) / plainSeconds;
    }
    state.counters["longest_stall_ms"] = stalls.longestMs();
    char line[256];
    std::snprintf(
        line, sizeof line,
        "download of %d bytes, latency %lld us, window %s: %.1f ms each, %.0f "
        "exchanges/s, %.2f us per exchange%s",
        kImageBytes, static_cast<long long>(latency.count()), windowShown ? "shown" : "hidden",
        seconds * 1e3 / double(state.iterations()), exchanges / seconds, seconds * 1e6 / exchanges,
        latency.count() > 0
            ? QStringLiteral(", %1 x the floor of %2 x %3 us")
                  .arg(seconds / double(state.iterations()) /
                           (double(kExchanges) * std::chrono::duration<double>(latency).count()),
                       0, 'f', 3)
                  .arg(kExchanges)
                  .arg(latency.count())
                  .toStdString()
                  .c_str()
            : "");
    std::string summary = line;
    {
        char stall[96];
        std::snprintf(stall, sizeof stall,
                      "; longest event-loop stall %.1f ms (goal: none over 16 ms)",
                      stalls.longestMs());
        summary += stall;
    }
    if (plainSeconds > 0) {
        char plain[160];
        std::snprintf(plain, sizeof plain,
                      "; plain write/read loop of %d exchanges with the same latency %.1f ms, "
                      "ratio %.3f (goal <= 1.02)",
                      kExchanges, plainSeconds * 1e3,
                      seconds / double(state.iterations()) / plainSeconds);
        summary += plain;
    }
    bench::setSummaryLine(std::to_string(latency.count()) + (windowShown ? "s" : "h"), summary);
}

// (a) no reply latency, (b) 1 ms per reply; the hidden window shows what painting costs.
const bench::Registration downloads([](bool smoke) {
    auto *noLatency =
        benchmark::RegisterBenchmark("BM_DownloadLargestImage", BM_DownloadLargestImage)
            ->ArgNames({"latency_us", "window_shown"})
            ->Args({0, 1})
            ->Args({0, 0})
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    auto *latency = benchmark::RegisterBenchmark("BM_DownloadLargestImage", BM_DownloadLargestImage)
                        ->ArgNames({"latency_us", "window_shown"})
                        ->Args({1000, 1})
                        ->UseRealTime()
                        ->Unit(benchmark::kMillisecond);
    if (smoke) {
        noLatency->Iterations(1);
        latency->Iterations(1);
    } else {
        noLatency->MinTime(2.0);
        latency->Iterations(3);
    }
});

} // namespace
