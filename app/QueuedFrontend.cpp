#include "app/QueuedFrontend.h"

#include "device/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <utility>

namespace talvorn {
namespace {
// The window takes progress in no oftener: twenty times a second moves a bar smoothly to
// the eye, and each look costs the window's thread a wake and a paint, which on a machine
// with one processor the reader thread waits for.
constexpr std::chrono::milliseconds kProgressFrame{50};

QEvent::Type wakeType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}
} // namespace

// Takes the wake-ups on the window's thread: one plain event each, so the one allocation
// the reader thread hands over is told to ThreadSanitizer, which cannot see Qt's queue.
class QueuedFrontend::Receiver final : public QObject {
  public:
    explicit Receiver(QueuedFrontend &frontend) : frontend_(frontend) {}
    bool event(QEvent *event) override {
        happensAfter(event); // before even its type is read
        if (event->type() != wakeType())
            return QObject::event(event);
        frontend_.drain();
        return true;
    }

  private:
    QueuedFrontend &frontend_;
};

QueuedFrontend::QueuedFrontend(Frontend &window, QObject &windowContext)
    : window_(window), receiver_(std::make_unique<Receiver>(*this)),
      progressFrame_(std::make_unique<QTimer>()) {
    receiver_->moveToThread(windowContext.thread());
    progressFrame_->moveToThread(windowContext.thread());
    progressFrame_->setSingleShot(true);
    progressFrame_->setInterval(kProgressFrame);
    QObject::connect(progressFrame_.get(), &QTimer::timeout, receiver_.get(),
                     [this] { showNewestProgress(progressFrameBar_); });
}

QueuedFrontend::~QueuedFrontend() = default;

bool QueuedFrontend::onWindowThread() const {
    return QThread::currentThread() == receiver_->thread();
}

void QueuedFrontend::post(std::function<void()> step) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        steps_.push_back({conversation_, std::move(step)});
        if (!onWindowThread() && !wakePosted_)
            wake = wakePosted_ = true;
    }
    if (wake) {
        auto *event = new QEvent(wakeType());
        happensBefore(event);
        QCoreApplication::postEvent(receiver_.get(), event);
    } else if (onWindowThread() && holds_ == 0) {
        drain();
    }
}

void QueuedFrontend::drain() {
    // A box's own event loop: what follows the box waits for it to close.
    if (draining_)
        return;
    draining_ = true;
    for (;;) {
        std::function<void()> step;
        {
            const std::lock_guard lock(mutex_);
            if (steps_.empty()) {
                wakePosted_ = false;
                break;
            }
            step = std::move(steps_.front().run);
            steps_.pop_front();
        }
        step();
    }
    draining_ = false;
}

void QueuedFrontend::setConversation(std::uint64_t number) {
    const std::lock_guard lock(mutex_);
    conversation_ = number;
}

void QueuedFrontend::discard(std::uint64_t number) {
    const std::lock_guard lock(mutex_);
    std::erase_if(steps_, [number](const Step &step) { return step.conversation == number; });
    // Its bar goes with it; a step that would have looked at it is gone.
    ++progressBar_;
    progressFresh_ = false;
    progressFollowed_ = false;
}

void QueuedFrontend::addLogLine(const QString &line) {
    post([this, line] { window_.addLogLine(line); });
}

void QueuedFrontend::clearLog() {
    post([this] { window_.clearLog(); });
}

void QueuedFrontend::showError(const QString &text) {
    if (beforeBox_)
        beforeBox_();
    post([this, text] { window_.showError(text); });
}

void QueuedFrontend::showInformation(const QString &text) {
    if (beforeBox_)
        beforeBox_();
    post([this, text] { window_.showInformation(text); });
}

void QueuedFrontend::showProgress(std::int64_t done, std::int64_t total) {
    std::uint64_t bar = 0;
    {
        const std::lock_guard lock(mutex_);
        progress_ = {done, total};
        progressFresh_ = true;
        if (std::exchange(progressFollowed_, true))
            return; // the window looks again anyway
        bar = progressBar_;
    }
    post([this, bar] { showNewestProgress(bar); });
}

void QueuedFrontend::showNewestProgress(std::uint64_t bar) {
    Progress shown;
    {
        const std::lock_guard lock(mutex_);
        if (bar != progressBar_)
            return; // hidden since
        if (!progressFresh_) {
            progressFollowed_ = false; // nothing new for a frame: the next value wakes it
            return;
        }
        shown = progress_;
        progressFresh_ = false;
    }
    window_.showProgress(shown.done, shown.total);
    progressFrameBar_ = bar;
    progressFrame_->start();
}

void QueuedFrontend::hideProgress() {
    {
        const std::lock_guard lock(mutex_);
        ++progressBar_; // a value after the hide is a new bar's
        progressFresh_ = false;
        progressFollowed_ = false;
    }
    post([this] {
        progressFrame_->stop();
        window_.hideProgress();
    });
}

} // namespace talvorn
