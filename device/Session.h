#pragma once

#include "device/Frontend.h"
#include "device/HidReport.h"

#include <cstdint>
#include <functional>

namespace talvorn {

// Sequencer states. Each conversation owns a run of them; 0 is idle.
enum CommsStates : std::uint32_t {
    kIdle = 0,
    kDownloadStart = 2,
    kDownloadFirstChunk = 3,
    kDownloadChunk = 4,
    kDownloadDone = 5,
    kDownloadEnd = 6,
    kWriteStart = 7,
    kWriteDone = 13,
    kReadStart = 15,
    kReadDone = 20,
    kClockSetStart = 40,
    kClockReadStart = 41,
    kClockReply = 42,
};

// The sequencer's state and its way out to the module, shared by every conversation.
// The transmit report is never cleared: each step writes only the bytes it names.
class Session {
public:
    using Writer = std::function<void(const HidReport &)>;

    Session(Frontend &frontend, Writer writer)
        : frontend_(frontend), writer_(std::move(writer)) {}

    HidReport receiveReport{};
    HidReport transmitReport{};
    std::uint8_t blockNumber = 0;
    std::uint32_t commsState = kIdle;
    std::int32_t byteIndex = 0;

    Frontend &frontend() { return frontend_; }

    // Sends the whole transmit report; byte 0 is always the report ID 0. The outcome
    // of a write is not examined: a lost report shows up as a missing reply.
    void send() {
        transmitReport[0] = 0;
        writer_(transmitReport);
    }

    // Fills byte 1 (and byte 2 when given) and sends.
    void send(std::uint8_t letter) {
        transmitReport[1] = letter;
        send();
    }
    void send(std::uint8_t letter, std::uint8_t second) {
        transmitReport[2] = second;
        send(letter);
    }

private:
    Frontend &frontend_;
    Writer writer_;
};

} // namespace talvorn
