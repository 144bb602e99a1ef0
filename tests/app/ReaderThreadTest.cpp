#include "app/Port1CommsUnit.h"
#include "app/QueuedFrontend.h"
#include "sim/SimulatedBus.h"
#include "support/EventWait.h"
#include "support/ProbeConversation.h"
#include "support/RecordingFrontend.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// Sends `reports` reports after the identity, each answered by the module, then is done.
class CountingConversation final : public Conversation {
  public:
    explicit CountingConversation(int reports)
        : Conversation(kProbeState, IdentityLog::None), left_(reports) {}
    QString name() const override { return QStringLiteral("Count"); }

  protected:
    Answer started(HidReport &transmit, Frontend &frontend) override {
        return next({}, transmit, frontend);
    }
    Answer next(const HidReport &, HidReport &transmit, Frontend &frontend) override {
        if (left_ == 0)
            return Answer::done();
        --left_;
        transmit[1] = 'c';
        frontend.addLogLine(QStringLiteral("sent"));
        return Answer::send();
    }

  private:
    int left_;
};

// A module that answers every report, identity first.
void answerEverything(SimulatedModule &module) {
    module.setResponder([](const HidReport &request) -> std::optional<HidReport> {
        HidReport reply{};
        reply[1] = request[1];
        if (request[1] == kStart) {
            reply[2] = 0;
            reply[3] = 1;
            reply[4] = 2;
        }
        return reply;
    });
}

} // namespace

// What the reader thread says reaches the window in the order it was said; a box holds
// back everything after it until it is closed, as the user reads them.
TEST(QueuedFrontend, ReaderNewsKeepsItsOrderAndABoxHoldsBackWhatFollows) {
    RecordingFrontend window;
    QObject context;
    QueuedFrontend queued(window, context);
    QStringList seenInsideBox;
    window.onBox = [&](const QString &) {
        QTest::qWait(30); // the box's own event loop, while the reader says more
        seenInsideBox = window.events;
    };
    std::thread reader([&] {
        queued.addLogLine(QStringLiteral("a"));
        queued.showError(QStringLiteral("box"));
        queued.addLogLine(QStringLiteral("b"));
        queued.post([&] { window.events << QStringLiteral("done"); });
    });
    reader.join();
    queued.addLogLine(QStringLiteral("window's own")); // joins the queue behind the reader's
    ASSERT_TRUE(waitUntil([&] { return window.events.contains(QStringLiteral("done")); }));
    EXPECT_EQ(seenInsideBox, (QStringList{"log:a", "error:box"}));
    EXPECT_EQ(window.events,
              (QStringList{"log:a", "error:box", "log:b", "done", "log:window's own"}));
}

// Progress said on every report reaches the window about twenty times a second at most,
// and the value said last is shown soon after, though nothing follows it (a module gone
// silent). A value of a bar hidden since is never shown.
TEST(QueuedFrontend, ProgressIsTakenInAFewTimesASecondAndTheLastValueComes) {
    RecordingFrontend window;
    QObject context;
    QueuedFrontend queued(window, context);
    std::atomic<bool> said{false};
    QElapsedTimer timer;
    timer.start();
    std::thread reader([&] {
        for (int done = 1; done <= 2000; ++done) {
            queued.showProgress(done, 2000);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        said = true;
    });
    ASSERT_TRUE(waitUntil([&] {
        return said && window.progressPositions.value(window.progressPositions.size() - 1) == 100;
    }));
    reader.join();
    const qint64 looks = timer.elapsed() / 50 + 2;
    EXPECT_LE(window.progressPositions.size(), looks) << "at most about twenty a second";

    window.progressPositions.clear();
    std::thread hiding([&] {
        queued.showProgress(50, 100);
        queued.hideProgress();
        queued.showProgress(7, 100);
    });
    hiding.join();
    ASSERT_TRUE(waitUntil([&] { return window.progressPositions.size() >= 2; }));
    QTest::qWait(40);
    EXPECT_EQ(window.progressPositions, (QList<int>{0, 7})) << "the hidden bar's 50 never shows";
}

// However late in an exchange the window abandons a conversation, once Abandon returns
// nothing more of it is sent or shown, and its completion never runs.
TEST(ReaderThread, AfterAbandonNothingMoreIsSentOrShown) {
    SimulatedBus bus;
    const auto module = bus.addModule(3);
    answerEverything(*module);
    RecordingFrontend frontend;
    Port1Comms comms(bus, frontend);
    std::mt19937 random(31);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        int completions = 0;
        ASSERT_TRUE(comms.Start(
            std::make_unique<CountingConversation>(1 << 30),
            [&](std::unique_ptr<Conversation>, const ConversationOutcome &) { ++completions; }));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        comms.Abandon();
        const int sent = module->reportCount();
        const qsizetype shown = frontend.events.size();
        QTest::qWait(5);
        EXPECT_EQ(module->reportCount(), sent);
        EXPECT_EQ(frontend.events.size(), shown);
        EXPECT_EQ(completions, 0);
        EXPECT_FALSE(comms.running());
    }
}

// The window learns that a conversation is over before its box opens: a command started
// from inside the box starts cleanly, and runs once the box is closed.
TEST(ReaderThread, ACommandStartedInsideTheEndingBoxStartsCleanly) {
    SimulatedBus bus;
    const auto module = bus.addModule(3);
    module->setWrongIdentity(true);
    RecordingFrontend frontend;
    Port1Comms comms(bus, frontend);
    QStringList order;
    bool startedInside = false;
    frontend.onBox = [&](const QString &) {
        if (std::exchange(startedInside, true))
            return;
        EXPECT_FALSE(comms.running());
        EXPECT_EQ(comms.commsState(), kIdle);
        module->setWrongIdentity(false);
        EXPECT_TRUE(comms.Start(std::make_unique<CountingConversation>(3),
                                [&](std::unique_ptr<Conversation>, const ConversationOutcome &o) {
                                    order << (o.done() ? "second done" : "second failed");
                                }));
        QTest::qWait(30);
        EXPECT_TRUE(order.isEmpty()) << "nothing after the box before it is closed";
    };
    ASSERT_TRUE(comms.Start(std::make_unique<ProbeConversation>(kProbeState),
                            [&](std::unique_ptr<Conversation>, const ConversationOutcome &o) {
                                order << (o.done() ? "first done" : "first failed");
                            }));
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{"first failed", "second done"}));
    EXPECT_EQ(frontend.errors, QStringList{"Application is not a TALVORN Web Server"});
    EXPECT_EQ(module->reportCount(), 5);
}

// Conversations started one from the last one's completion, as a script in the window
// would: the window hears "settled" once, after the last completion, however far the
// reader thread has run ahead of what the window took in.
TEST(ReaderThread, SettledComesOnceAfterTheLastOfAChainOfConversations) {
    SimulatedBus bus;
    const auto module = bus.addModule(3);
    module->setRecordTranscript(false);
    RecordingFrontend frontend;
    Port1Comms comms(bus, frontend);
    constexpr int kChain = 300;
    int completions = 0;
    std::vector<int> settledAfter;
    QObject::connect(&comms, &Port1Comms::settled, [&] { settledAfter.push_back(completions); });
    std::function<void()> startNext = [&] {
        comms.Start<IdentityConversation>(
            std::make_unique<IdentityConversation>(),
            [&](IdentityConversation &, const ConversationOutcome &o) {
                EXPECT_TRUE(o.done());
                if (++completions < kChain)
                    startNext();
            });
    };
    startNext();
    ASSERT_TRUE(waitUntil([&] { return completions == kChain && !settledAfter.empty(); }));
    QTest::qWait(20);
    EXPECT_EQ(settledAfter, std::vector<int>{kChain});
    EXPECT_FALSE(comms.running());
}
