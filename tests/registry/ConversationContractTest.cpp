// What every conversation in the registry owes the sequencer and the module, checked once
// over the registry rather than copied per conversation.

#include "config/ServerConfig.h"
#include "protocol/IdentityCheck.h"
#include "registry/ConversationRegistry.h"
#include "sim/SimulatedModule.h"
#include "support/SequencerHarness.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace talvorn;
using namespace talvorn::test;

namespace {

ConversationInputs sampleInputs() {
    ConversationInputs inputs;
    SetConfigDefaults(inputs.record);
    inputs.clock = [] { return QDateTime(QDate(2026, 12, 13), QTime(8, 0, 0), QTimeZone::utc()); };
    for (int i = 0; i < 70; ++i) // three data reports, the last one short
        inputs.image.bytes.push_back(std::uint8_t(i * 7 + 1));
    return inputs;
}

std::unique_ptr<Conversation> make(const ConversationKind &kind) {
    return kind.make(sampleInputs());
}

// The sequencer wired to a simulated module: every report sent is answered by the module's
// side of its conversation, in order, until nothing is due.
struct ModuleRun {
    SequencerHarness h;
    SimulatedModule module;
    std::deque<HidReport> due;
    std::vector<std::uint32_t> statesSeen;

    ModuleRun() {
        module.loadFactoryConfiguration();
        h.onSend = [this](const HidReport &report) {
            if (std::optional<HidReport> reply = module.exchange(report))
                due.push_back(*reply);
        };
    }
    Conversation *start(const ConversationKind &kind) { return h.start(make(kind)); }
    void answerAll() {
        while (!due.empty()) {
            statesSeen.push_back(h.state());
            const HidReport reply = due.front();
            due.pop_front();
            h.reply(reply);
        }
    }
};

std::string nameOf(const testing::TestParamInfo<const ConversationKind *> &info) {
    std::string name = info.param->name.toStdString();
    std::erase(name, ' ');
    return name;
}

std::vector<const ConversationKind *> allKinds() {
    std::vector<const ConversationKind *> kinds;
    for (const ConversationKind &kind : Conversations())
        kinds.push_back(&kind);
    return kinds;
}

class ConversationContract : public testing::TestWithParam<const ConversationKind *> {
  protected:
    const ConversationKind &kind() const { return *GetParam(); }
};

} // namespace

// A normal run against the module's own side: only its own states, the report count the
// registry gives, one completion, a result the front ends can print, and idle again.
TEST_P(ConversationContract, RunsToItsResultAgainstTheModulesSide) {
    ModuleRun run;
    const auto conversation = run.start(kind());
    EXPECT_EQ(run.h.state(), kind().states.front());
    run.answerAll();
    for (const std::uint32_t state : run.statesSeen)
        EXPECT_TRUE(std::ranges::count(kind().states, state)) << state;
    ASSERT_EQ(run.h.outcomes.size(), 1u);
    EXPECT_TRUE(run.h.outcomes[0].done()) << run.h.outcomes[0].message.toStdString();
    EXPECT_EQ(int(run.h.sent.size()), kind().reportsForResult(*conversation));
    EXPECT_EQ(run.h.state(), kIdle);
    EXPECT_FALSE(run.h.frontend.progressVisible);
    EXPECT_TRUE(run.h.frontend.errors.isEmpty());
    EXPECT_FALSE(kind().resultText(*conversation).isEmpty());
    EXPECT_FALSE(kind().stopLeaves.isEmpty());
}

// The identity reply of another application ends every conversation at once: only the
// start report went out, one box, one failure, the log and the progress bar untouched.
TEST_P(ConversationContract, WrongIdentityEndsItWithOnlyTheStartReport) {
    ModuleRun run;
    run.module.setWrongIdentity(true);
    run.h.frontend.log << QStringLiteral("kept");
    run.start(kind());
    run.answerAll();
    EXPECT_EQ(run.h.state(), kIdle);
    ASSERT_EQ(run.h.outcomes.size(), 1u);
    EXPECT_EQ(run.h.outcomes[0].failure, ConversationFailure::NotWebServer);
    EXPECT_EQ(run.h.sent.size(), 1u);
    EXPECT_EQ(run.h.frontend.errors, QStringList{"Application is not a TALVORN Web Server"});
    EXPECT_EQ(run.h.frontend.log, QStringList{"kept"});
    EXPECT_FALSE(run.h.frontend.events.contains(QStringLiteral("progress:show")));
    EXPECT_FALSE(run.h.frontend.progressVisible);
}

// A reply with nothing running (none started yet, one that ended in its result or on a
// wrong identity) is no one's: nothing is sent, shown or told.
TEST_P(ConversationContract, RepliesWithNothingRunningAreDropped) {
    enum class Before { NoneStarted, Result, WrongIdentity };
    for (const Before before : {Before::NoneStarted, Before::Result, Before::WrongIdentity}) {
        SCOPED_TRACE(int(before));
        ModuleRun run;
        run.module.setWrongIdentity(before == Before::WrongIdentity);
        if (before != Before::NoneStarted) {
            run.start(kind());
            run.answerAll();
        }
        ASSERT_EQ(run.h.state(), kIdle);
        const std::size_t sent = run.h.sent.size();
        const std::size_t outcomes = run.h.outcomes.size();
        run.h.frontend.events.clear();
        ModuleMemory memory;
        const HidReport identity = IdentityModuleSide().answer({}, memory, ModuleTraits{}).value();
        for (const HidReport &late : {identity, run.module.reportsReceived().empty()
                                                    ? identity
                                                    : run.module.reportsReceived().back()}) {
            EXPECT_EQ(run.h.reply(late), Sequencer::After::Idle);
            EXPECT_EQ(run.h.state(), kIdle);
        }
        EXPECT_EQ(run.h.sent.size(), sent);
        EXPECT_EQ(run.h.outcomes.size(), outcomes);
        EXPECT_TRUE(run.h.frontend.events.isEmpty());
    }
}

// The window's result box is modal: a command clicked in it starts from an idle sequencer
// with nothing running, and the new conversation keeps its state when the box closes.
TEST_P(ConversationContract, ACommandStartedFromItsCompletionKeepsItsState) {
    const std::span<const ConversationKind> kinds = Conversations();
    const ConversationKind &next = kinds[std::size_t(&kind() - kinds.data() + 1) % kinds.size()];
    ModuleRun run;
    std::uint32_t stateInBox = 99;
    bool runningInBox = true;
    bool clicked = false;
    run.h.onComplete = [&](const ConversationOutcome &outcome) {
        if (std::exchange(clicked, true))
            return;
        EXPECT_TRUE(outcome.done());
        stateInBox = run.h.state();
        runningInBox = run.h.sequencer.conversation() != nullptr;
        run.h.onSend = {}; // the new command's start report stays unanswered
        run.start(next);
    };
    run.start(kind());
    run.answerAll();
    EXPECT_EQ(stateInBox, kIdle);
    EXPECT_FALSE(runningInBox);
    EXPECT_EQ(run.h.state(), next.states.front());
    EXPECT_EQ(run.h.sent.back()[1], kStart);
}

INSTANTIATE_TEST_SUITE_P(EveryConversation, ConversationContract, testing::ValuesIn(allKinds()),
                         nameOf);

// Each state number is declared once, beside its conversation: first states are distinct
// and never idle, and only conversations of one subsystem share a later step.
TEST(ConversationRegistry, StateNumbersDoNotOverlap) {
    std::set<std::uint32_t> firstStates;
    for (const ConversationKind &kind : Conversations()) {
        SCOPED_TRACE(kind.name.toStdString());
        ASSERT_FALSE(kind.states.empty());
        EXPECT_NE(kind.states.front(), kIdle);
        EXPECT_TRUE(firstStates.insert(kind.states.front()).second) << kind.states.front();
        EXPECT_EQ(std::set(kind.states.begin(), kind.states.end()).size(), kind.states.size());
        EXPECT_EQ(FindConversation(kind.name), &kind);
    }
    for (const ConversationKind &a : Conversations())
        for (const ConversationKind &b : Conversations()) {
            if (&a == &b)
                continue;
            for (const std::uint32_t state : a.states) {
                if (!std::ranges::count(b.states, state))
                    continue;
                SCOPED_TRACE(a.name.toStdString() + " and " + b.name.toStdString());
                EXPECT_EQ(a.subsystem, b.subsystem) << state;
                EXPECT_FALSE(firstStates.contains(state)) << state;
            }
        }
}

// The first states are the numbers the module's conversations have always used; the
// window's and the trace's readers know them.
TEST(ConversationRegistry, FirstStatesKeepTheirNumbers) {
    const std::pair<const char *, std::uint32_t> table[] = {
        {"identify", 1}, {"download", 2},  {"write", 7},
        {"read", 15},    {"time set", 40}, {"time read", 41},
    };
    for (const auto &[name, first] : table) {
        const ConversationKind *kind = FindConversation(QString::fromLatin1(name));
        ASSERT_NE(kind, nullptr) << name;
        EXPECT_EQ(kind->states.front(), first) << name;
    }
}

// A letter the utility sends is answered by one module side only, and each conversation
// has one.
TEST(ConversationRegistry, EachLetterHasOneModuleSide) {
    for (const ConversationKind &kind : Conversations()) {
        SCOPED_TRACE(kind.name.toStdString());
        ASSERT_NE(kind.moduleSide, nullptr);
        for (const std::uint8_t letter : kind.moduleSide->letters)
            EXPECT_EQ(ModuleSideFor(letter), kind.moduleSide) << char(letter);
    }
}
