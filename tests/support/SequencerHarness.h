#pragma once

#include "protocol/Sequencer.h"
#include "support/RecordingFrontend.h"

#include <memory>
#include <optional>
#include <vector>

namespace talvorn::test {

// The sequencer without a link: each report sent goes into a list (and is an event,
// "send:E", so tests see it in order with what the frontend was shown); each reply is
// handed in by the test, as the reader thread would.
struct SequencerHarness {
    RecordingFrontend frontend;
    std::vector<HidReport> sent;
    std::function<void(const HidReport &)> onSend; // after a report is recorded
    Sequencer sequencer{frontend, [this](const HidReport &report) {
                            sent.push_back(report);
                            frontend.events << QStringLiteral("send:") + QChar(report[1]);
                            if (onSend)
                                onSend(report);
                        }};
    std::vector<ConversationOutcome> outcomes; // one per completion, in order
    // Every conversation that ended, handed back with its result; kept for the test.
    std::vector<std::unique_ptr<Conversation>> ended;
    // Runs in each completion, after the outcome is recorded, as a result box would.
    std::function<void(const ConversationOutcome &)> onComplete;

    // What the command button does once connected: the start report and the first state.
    // The conversation stays readable once it ended (not once abandoned).
    template <class C> C *start(std::unique_ptr<C> conversation) {
        C *started = conversation.get();
        sequencer.begin(std::move(conversation), [this](std::unique_ptr<Conversation> done,
                                                        const ConversationOutcome &outcome) {
            ended.push_back(std::move(done));
            outcomes.push_back(outcome);
            if (onComplete)
                onComplete(outcome);
        });
        return started;
    }

    Sequencer::After reply(const HidReport &report) {
        return sequencer.reply(report, int(report.size()));
    }

    std::uint32_t state() const { return sequencer.commsState(); }
    HidReport &transmitReport() { return sequencer.transmitReport(); }
};

} // namespace talvorn::test
