#include "app/QueuedFrontend.h"

#include "device/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>


namespace talvorn {
namespace {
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
    : window_(window), receiver_(std::make_unique<Receiver>(*this)) {
    receiver_->moveToThread(windowContext.thread());
}

QueuedFrontend::~QueuedFrontend() = default;

bool QueuedFrontend::onWindowThread() const {
    return QThread::currentThread() == receiver_->thread();
}

void QueuedFrontend::post(std::function<void()> step) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        steps_.push_back(std::move(step));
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
            step = std::move(steps_.front());
            steps_.pop_front();
        }
        step();
    }
    draining_ = false;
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
    std::shared_ptr<Progress> slot;
    {
        const std::lock_guard lock(mutex_);
        if (progressQueued_) {
            *progressQueued_ = {done, total}; // the step already queued shows this value
            return;
        }
        slot = progressQueued_ = std::make_shared<Progress>(Progress{done, total});
    }
    post([this, slot] {
        Progress shown;
        {
            const std::lock_guard lock(mutex_);
            shown = *slot;
            if (progressQueued_ == slot)
                progressQueued_.reset();
        }
        window_.showProgress(shown.done, shown.total);
    });
}

void QueuedFrontend::hideProgress() {
    {
        const std::lock_guard lock(mutex_);
        progressQueued_.reset(); // a value after the hide is a new bar's
    }
    post([this] { window_.hideProgress(); });
}

} // namespace talvorn
