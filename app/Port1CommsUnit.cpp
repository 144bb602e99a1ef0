#include "app/Port1CommsUnit.h"

#include "device/ThreadSanitizer.h"

#include <utility>

namespace talvorn {

Port1Comms::Port1Comms(HidBus &bus, Frontend &window, QObject *parent)
    : QThread(parent), windowThread_(QThread::currentThread()), frontend_(window, *this),
      driver_(bus, frontend_) {
    // Boxes come from inside the driver, under the lock.
    frontend_.setBeforeBox([this] { tellWindow(); });
    start();
}

Port1Comms::~Port1Comms() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
        driver_.link().interruptRead();
    }
    changed_.notify_all();
    wait();
    happensAfter(this); // the thread's end, which Qt's join does not show ThreadSanitizer
}

bool Port1Comms::Start(std::unique_ptr<Conversation> conversation,
                       Sequencer::Completion completion) {
    if (beforeStart_ && !beforeStart_()) {
        if (!running())
            emit settled();
        return false;
    }
    // However it ends, on whichever thread: the window gets it after what it said before.
    Sequencer::Completion queued =
        [this, completion = std::move(completion)](std::unique_ptr<Conversation> ended,
                                                   const ConversationOutcome &outcome) {
            auto held = std::make_shared<std::unique_ptr<Conversation>>(std::move(ended));
            frontend_.post([completion, held, outcome] {
                if (completion)
                    completion(std::move(*held), outcome);
            });
        };
    bool started = false;
    atTheDriver([&] {
        const bool replacing = driver_.sequencer().running();
        const std::uint64_t command = ++commands_;
        frontend_.setConversation(command); // its refusal, or what it says once it runs
        started = driver_.start(std::move(conversation), std::move(queued));
        if (started) {
            // What the replaced one said and the window has not shown goes with it, as its
            // late reply does.
            if (replacing)
                frontend_.discard(runningCommand_);
            runningCommand_ = command;
        } else {
            // A refused command leaves the running conversation alone, and its words too.
            frontend_.setConversation(runningCommand_);
        }
    });
    if (!started && !running())
        emit settled();
    return started;
}

void Port1Comms::Abandon() {
    atTheDriver([this] {
        if (driver_.sequencer().running())
            frontend_.discard(runningCommand_);
        driver_.abandon();
    });
}

void Port1Comms::atTheDriver(const std::function<void()> &work) {
    {
        // What the driver says meanwhile waits: a box must not open under the lock.
        const QueuedFrontend::Hold hold(frontend_);
        const std::lock_guard lock(mutex_);
        windowAtDriver_ = true;
        work();
        shownIsLive();
        windowAtDriver_ = false;
    }
    changed_.notify_all(); // a new link is read from now on
    frontend_.drain();
}

bool Port1Comms::connected() {
    const std::lock_guard lock(mutex_);
    return driver_.link().connected();
}

std::string Port1Comms::path() {
    const std::lock_guard lock(mutex_);
    return driver_.link().path();
}

void Port1Comms::setReplyTimeout(std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    driver_.setReplyTimeout(timeout);
}

void Port1Comms::setAbandonGrace(std::chrono::milliseconds grace) {
    const std::lock_guard lock(mutex_);
    driver_.setAbandonGrace(grace);
}

void Port1Comms::shutdown() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    driver_.link().interruptRead();
    changed_.wait(lock, [this] { return !reading_; });
    driver_.link().shutdown();
    closing_ = false;
}

void Port1Comms::run() {
    HidReport buffer{};
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (!closing_ && driver_.link().connected()); });
        if (quit_) {
            happensBefore(this);
            return;
        }
        const int wait = int(driver_.nextWait().count());
        reading_ = true;
        lock.unlock();
        // The window's thread leaves the handles alone while a read is under way.
        const int count = driver_.link().read(buffer, wait);
        lock.lock();
        reading_ = false;
        if (closing_ || quit_) {
            changed_.notify_all(); // what came goes with the link
            continue;
        }
        driver_.step(count, buffer);
        tellWindow();
    }
}

// Both read the sequencer itself: a box is queued from inside a step, before the driver
// has published the step's end.
void Port1Comms::tellWindow() {
    const Sequencer &sequencer = driver_.sequencer();
    if (sequencer.commsState() == toldState_ && sequencer.running() == toldRunning_)
        return;
    toldState_ = sequencer.commsState();
    toldRunning_ = sequencer.running();
    frontend_.post([this, number = ++newsNumber_, state = toldState_, running = toldRunning_] {
        takeNews(number, state, running);
    });
}

void Port1Comms::takeNews(std::uint64_t number, std::uint32_t state, bool running) {
    if (number < shownNumber_)
        return; // from before a start or an abandon the window has seen already
    const bool wasRunning = shownRunning_;
    shownNumber_ = number;
    shownState_ = state;
    shownRunning_ = running;
    if (wasRunning && !running)
        emit settled();
}

void Port1Comms::shownIsLive() {
    shownNumber_ = ++newsNumber_;
    toldState_ = shownState_ = driver_.sequencer().commsState();
    toldRunning_ = shownRunning_ = driver_.sequencer().running();
}

} // namespace talvorn
