#pragma once

#include "device/HidReport.h"
#include "protocol/ModuleSide.h"

#include <QDateTime>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace talvorn {

// A module in process: it hands each report to the module's side of the conversation
// that sends its letter (the registry's), keeps the memory those sides change, and can be
// told to misbehave. Thread-safe: reports
// arrive on the window's thread, replies are read on the reader thread.
class SimulatedModule {
  public:
    enum class Direction { ToModule, FromModule };
    struct TranscriptEntry {
        Direction direction;
        HidReport report;
    };
    static constexpr std::size_t kBlockPartSize = ModuleMemory::kBlockPartSize;
    using BlockPart = ModuleMemory::BlockPart;
    using MacAddress = ModuleTraits::MacAddress;
    // Replaces the module's own answer when it returns a report.
    using Responder = std::function<std::optional<HidReport>(const HidReport &request)>;

    SimulatedModule();

    // Identity.
    void setSerialNumber(std::uint32_t serial);
    void setAppwareVersion(const std::string &text);
    void setWrongIdentity(bool wrong); // identity bytes 0, 1, 3 instead of 0, 1, 2

    // Faults. Report numbers count reports received, from 1; 0 switches the fault off.
    void stopReplyingAfter(int reportNumber);
    // Listed by its bus in program mode (revision 0001) instead of its own revision.
    void setProgramMode(bool programMode);
    bool programMode() const;
    // Keeps the IP address's last octet changed from what a write sends, as a module whose
    // memory fails would: a read-back finds the difference.
    void setKeepsDifferent(bool keepsDifferent);
    // Another program holds the module: its bus refuses the lock of every conversation.
    void setHeldByAnotherProgram(bool held);
    bool heldByAnotherProgram() const;
    void unplugAfter(int reportNumber);
    void unplug();
    void plugIn();
    bool pluggedIn() const;
    // Every handle opened before the last unplug stays dead.
    int generation() const;
    void setLatency(std::chrono::microseconds latency);
    // The reply to report `reportNumber` is kept back, as if still on its way, until
    // releaseHeldReply(); never released, it is a reply lost for good. 0 switches off.
    void holdReplyTo(int reportNumber);
    void releaseHeldReply();
    bool holdingReply() const;
    // Replies sent and not yet read by the host.
    int repliesWaiting() const;
    // Reports received since the module was made, faults counted in the same way.
    int reportCount() const;
    void setResponder(Responder responder);

    // Configuration blocks as received: data bytes as sent (report byte 3 + j).
    BlockPart blockPart(int block, int part) const;
    void setBlockPart(int block, int part, const BlockPart &data);
    // Block contents of a module as it leaves the factory, so a read right after start
    // shows a plausible configuration (192.168.1.50, port 80, "TALVORN-SIM").
    void loadFactoryConfiguration();
    MacAddress macAddress() const;
    void setMacAddress(const MacAddress &mac);

    // The clock runs on from the value it was set to.
    void setHasClock(bool hasClock);
    void setHostClock(std::function<QDateTime()> now);
    QDateTime clock() const;
    void setClock(const QDateTime &value);

    // The image bytes received since the last begin-image report (32 per data report).
    std::vector<std::uint8_t> receivedImage() const;
    bool imageComplete() const;

    // What the module keeps from one power-up to the next (see ModuleMemory).
    using Memory = ModuleMemory;
    Memory memory() const;
    void setMemory(const Memory &memory);

    std::vector<TranscriptEntry> transcript() const;
    std::vector<HidReport> reportsReceived() const;
    void clearTranscript();
    void setRecordTranscript(bool record);

    // The bus side.
    bool receive(int generation, const HidReport &report);
    // -1 when unplugged (or the handle is stale), 0 on timeout, else 65.
    int read(int generation, HidReport &buffer, int timeoutMs);
    // Every read waiting now returns as a timeout.
    void wakeReaders();

    // One report in, its reply out, for a caller that serves one exchange at a time (a
    // gadget's endpoint): the reply after the set latency, or none when the module keeps
    // silent or is unplugged. Not to be mixed with read() on the same module.
    std::optional<HidReport> exchange(const HidReport &report);

  private:
    bool receiveLocked(int generation, const HidReport &report);
    std::optional<HidReport> answer(const HidReport &request); // under the lock
    QDateTime clockLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable replyReady_;
    struct PendingReply {
        std::chrono::steady_clock::time_point readyAt;
        HidReport report;
    };
    std::deque<PendingReply> replies_;

    ModuleTraits traits_;
    ModuleMemory memory_;
    int stopReplyingAfter_ = 0;
    bool programMode_ = false;
    bool heldByAnotherProgram_ = false;
    int unplugAfter_ = 0;
    int received_ = 0;
    std::uint64_t wakeUps_ = 0;
    int holdReplyTo_ = 0;
    std::optional<HidReport> heldReply_;
    bool plugged_ = true;
    int generation_ = 0;
    std::chrono::microseconds latency_{0};
    Responder responder_;

    bool recordTranscript_ = true;
    std::vector<TranscriptEntry> transcript_;
};

} // namespace talvorn
