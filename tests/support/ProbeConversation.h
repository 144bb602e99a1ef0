#pragma once

#include "protocol/Conversation.h"

namespace talvorn::test {

// First states of probes: any numbers the sequencer carries, no conversation's.
inline constexpr std::uint32_t kProbeState = 100;
inline constexpr std::uint32_t kOtherProbeState = 101;

// A conversation of any first state that only takes the identity reply, then rests:
// what the link and the sequencer do, without any conversation's own steps.
class ProbeConversation final : public Conversation {
  public:
    explicit ProbeConversation(std::uint32_t firstState, IdentityLog log = IdentityLog::Add)
        : Conversation(firstState, log) {}
    QString name() const override { return QStringLiteral("Probe"); }
    int replies = 0;

  protected:
    Answer started(HidReport &, Frontend &) override {
        ++replies;
        return Answer::rest();
    }
    Answer next(const HidReport &, HidReport &, Frontend &) override {
        ++replies;
        return Answer::rest();
    }
};

} // namespace talvorn::test
