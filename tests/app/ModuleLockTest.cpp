#include "device/ModuleLock.h"
#include "app/Port1CommsUnit.h"
#include "protocol/ConnectAndCheck.h"
#include "sim/SimulatedBus.h"
#include "support/EventWait.h"
#include "support/ProbeConversation.h"
#include "support/RecordingFrontend.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvorn;
using namespace talvorn::test;

namespace {

// A device node stands in as a plain file: flock works the same on both.
struct NodeFixture {
    QTemporaryDir dir;
    std::string node;
    NodeFixture() {
        const QString path = dir.filePath(QStringLiteral("hidraw0"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        node = path.toStdString();
    }
};

} // namespace

TEST(ModuleLock, OneHolderAtATimeAndTheLockGoesWithItsObject) {
    NodeFixture n;
    ModuleLock::Attempt first = ModuleLock::acquire(n.node);
    ASSERT_TRUE(first.lock.held());
    EXPECT_FALSE(first.inUse);

    ModuleLock::Attempt second = ModuleLock::acquire(n.node);
    EXPECT_TRUE(second.inUse);
    EXPECT_FALSE(second.lock.held());

    ModuleLock moved = std::move(first.lock);
    EXPECT_TRUE(ModuleLock::acquire(n.node).inUse) << "a moved lock is still held";
    moved = {};
    EXPECT_TRUE(ModuleLock::acquire(n.node).lock.held()) << "released with its object";

    // Paths that are no node (a simulated module) and nodes that cannot be opened need
    // no lock and are never refused.
    for (const std::string &path :
         {std::string("sim:talvorn-0"), std::string(), n.node + "-gone"}) {
        const ModuleLock::Attempt none = ModuleLock::acquire(path);
        EXPECT_FALSE(none.inUse) << path;
        EXPECT_FALSE(none.lock.held()) << path;
    }
}

TEST(ModuleLock, ACommandOnAModuleInUseIsRefusedWithNothingSent) {
    NodeFixture n;
    SimulatedBus bus;
    auto module = bus.addModule(3, n.node);
    RecordingFrontend frontend;
    Port1Comms sequencer(bus, frontend);
    std::optional<ConversationOutcome> outcome;
    const auto start = [&] {
        return sequencer.Start(
            std::make_unique<ProbeConversation>(kProbeState),
            [&](std::unique_ptr<Conversation>, const ConversationOutcome &o) { outcome = o; });
    };

    ModuleLock::Attempt other = ModuleLock::acquire(n.node); // another program's
    ASSERT_TRUE(other.lock.held());
    EXPECT_FALSE(start());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->failure, ConversationFailure::InUse);
    EXPECT_EQ(frontend.errors, QStringList{"TALVORN is in use by another program"});
    ASSERT_EQ(frontend.log.size(), 1);
    EXPECT_TRUE(frontend.log.front().contains(QString::fromStdString(n.node)));
    EXPECT_TRUE(module->reportsReceived().empty());

    // Free again: the conversation holds the lock while it runs, and this program's next
    // command takes it over rather than locking itself out.
    other.lock = {};
    frontend.errors.clear();
    ASSERT_TRUE(start());
    EXPECT_TRUE(ModuleLock::acquire(n.node).inUse);
    ASSERT_TRUE(waitUntil([&] { return !sequencer.running(); }, 5000));
    EXPECT_TRUE(start());
    ASSERT_TRUE(waitUntil([&] { return !sequencer.running(); }, 5000));
    EXPECT_TRUE(frontend.errors.isEmpty());
    EXPECT_EQ(module->reportsReceived().size(), 2u);
    // A conversation at rest no longer holds the module.
    EXPECT_FALSE(ModuleLock::acquire(n.node).inUse);
}
