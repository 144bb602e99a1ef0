/*
 * Simulates a module in process: receive() or exchange() hands each report to the module's side
 * chosen by its letter (byte 1), or to an installed responder, and queues the reply with a time it
 * becomes due, which read() waits for on the reader thread. One mutex guards all state, and a
 * condition variable wakes waiting reads when a reply is queued, the module unplugs or
 * wakeReaders() is called. A generation count, raised when plugIn() follows an unplug, makes reads
 * and receives through older handles fail. The report-numbered faults are all judged in
 * receiveLocked() against the running count of reports received.
 */
#include "sim/SimulatedModule.h"

#include "config/ConfigModuleSide.h"
#include "registry/ConversationRegistry.h"

#include <algorithm>
#include <string_view>
#include <thread>

namespace talvorn {
namespace {
// Within this much of a reply's due time, read() stops waiting on the condition variable and
// yields instead, and its timed wait ends this far early.
constexpr std::chrono::microseconds kLatencySpin{300};

// The module's side for each letter, looked up once.
using SideTable = std::array<const ModuleSide *, 256>;
// A function-local static, so it is built once even under concurrent first calls; a byte letter
// always indexes within its 256 entries, and answer() treats a null entry as a letter no side
// handles.
const SideTable &sidesByLetter() {
    static const SideTable table = [] {
        SideTable sides{};
        for (std::size_t letter = 0; letter < sides.size(); ++letter)
            sides[letter] = ModuleSideFor(static_cast<std::uint8_t>(letter));
        return sides;
    }();
    return table;
}

} // namespace

SimulatedModule::SimulatedModule() = default;

void SimulatedModule::setSerialNumber(std::uint32_t serial) {
    const std::lock_guard lock(mutex_);
    traits_.serialNumber = serial;
}

void SimulatedModule::setAppwareVersion(const std::string &text) {
    const std::lock_guard lock(mutex_);
    traits_.appwareVersion = text;
}

void SimulatedModule::setWrongIdentity(bool wrong) {
    const std::lock_guard lock(mutex_);
    traits_.wrongIdentity = wrong;
}

void SimulatedModule::stopReplyingAfter(int reportNumber) {
    const std::lock_guard lock(mutex_);
    stopReplyingAfter_ = reportNumber;
}

void SimulatedModule::setProgramMode(bool programMode) {
    const std::lock_guard lock(mutex_);
    programMode_ = programMode;
}

bool SimulatedModule::programMode() const {
    const std::lock_guard lock(mutex_);
    return programMode_;
}

void SimulatedModule::setKeepsDifferent(bool keepsDifferent) {
    const std::lock_guard lock(mutex_);
    traits_.keepsDifferent = keepsDifferent;
}

void SimulatedModule::setHeldByAnotherProgram(bool held) {
    const std::lock_guard lock(mutex_);
    heldByAnotherProgram_ = held;
}

bool SimulatedModule::heldByAnotherProgram() const {
    const std::lock_guard lock(mutex_);
    return heldByAnotherProgram_;
}

void SimulatedModule::unplugAfter(int reportNumber) {
    const std::lock_guard lock(mutex_);
    unplugAfter_ = reportNumber;
}

// Drops queued and held replies so nothing sent before the unplug can be read after it, and wakes
// waiting reads so they see plugged_ false and return -1.
void SimulatedModule::unplug() {
    const std::lock_guard lock(mutex_);
    plugged_ = false;
    replies_.clear();
    heldReply_.reset();
    replyReady_.notify_all();
}

// The generation rises only when the module was unplugged, so repeated calls keep current handles
// alive. unplugAfter_ is cleared because received_ only grows: left set, the next report would
// unplug again at once.
void SimulatedModule::plugIn() {
    const std::lock_guard lock(mutex_);
    if (!plugged_) {
        plugged_ = true;
        ++generation_;
    }
    unplugAfter_ = 0;
}

bool SimulatedModule::pluggedIn() const {
    const std::lock_guard lock(mutex_);
    return plugged_;
}

int SimulatedModule::generation() const {
    const std::lock_guard lock(mutex_);
    return generation_;
}

void SimulatedModule::setLatency(std::chrono::microseconds latency) {
    const std::lock_guard lock(mutex_);
    latency_ = latency;
}

void SimulatedModule::holdReplyTo(int reportNumber) {
    const std::lock_guard lock(mutex_);
    holdReplyTo_ = reportNumber;
}

// The held reply is queued as due now, with no added latency, and enters the transcript only at
// release, as if it arrived then. With nothing held, or the module unplugged, only the hold
// setting is cleared.
void SimulatedModule::releaseHeldReply() {
    const std::lock_guard lock(mutex_);
    holdReplyTo_ = 0;
    if (!heldReply_ || !plugged_)
        return;
    if (recordTranscript_)
        transcript_.push_back({Direction::FromModule, *heldReply_});
    replies_.push_back({std::chrono::steady_clock::now(), *heldReply_});
    heldReply_.reset();
    replyReady_.notify_all();
}

bool SimulatedModule::holdingReply() const {
    const std::lock_guard lock(mutex_);
    return heldReply_.has_value();
}

int SimulatedModule::repliesWaiting() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(replies_.size());
}

int SimulatedModule::reportCount() const {
    const std::lock_guard lock(mutex_);
    return received_;
}

void SimulatedModule::setResponder(Responder responder) {
    const std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

SimulatedModule::BlockPart SimulatedModule::blockPart(int block, int part) const {
    const std::lock_guard lock(mutex_);
    return memory_.blocks.at(static_cast<std::size_t>(block)).at(static_cast<std::size_t>(part));
}

void SimulatedModule::setBlockPart(int block, int part, const BlockPart &data) {
    const std::lock_guard lock(mutex_);
    memory_.blocks.at(static_cast<std::size_t>(block)).at(static_cast<std::size_t>(part)) = data;
}

void SimulatedModule::loadFactoryConfiguration() {
    const std::lock_guard lock(mutex_);
    LoadFactoryConfiguration(memory_);
}

SimulatedModule::MacAddress SimulatedModule::macAddress() const {
    const std::lock_guard lock(mutex_);
    return traits_.mac;
}

void SimulatedModule::setMacAddress(const MacAddress &mac) {
    const std::lock_guard lock(mutex_);
    traits_.mac = mac;
}

void SimulatedModule::setHasClock(bool hasClock) {
    const std::lock_guard lock(mutex_);
    traits_.hasClock = hasClock;
}

void SimulatedModule::setHostClock(std::function<QDateTime()> now) {
    const std::lock_guard lock(mutex_);
    traits_.hostClock = std::move(now);
}

QDateTime SimulatedModule::clock() const {
    const std::lock_guard lock(mutex_);
    return clockLocked();
}

// The caller holds the lock. The clock is the host clock plus a stored offset, so it runs on: set
// to 10:05:00 when the host shows 10:00:00, the offset is 300000 ms, and an hour later it reads
// 11:05:00.
QDateTime SimulatedModule::clockLocked() const {
    return traits_.hostClock().addMSecs(memory_.clockOffsetMs);
}

void SimulatedModule::setClock(const QDateTime &value) {
    const std::lock_guard lock(mutex_);
    memory_.clockOffsetMs = traits_.hostClock().msecsTo(value);
}

std::vector<std::uint8_t> SimulatedModule::receivedImage() const {
    const std::lock_guard lock(mutex_);
    return memory_.image;
}

bool SimulatedModule::imageComplete() const {
    const std::lock_guard lock(mutex_);
    return memory_.imageComplete;
}

SimulatedModule::Memory SimulatedModule::memory() const {
    const std::lock_guard lock(mutex_);
    return memory_;
}

void SimulatedModule::setMemory(const Memory &memory) {
    const std::lock_guard lock(mutex_);
    memory_ = memory;
}

std::vector<SimulatedModule::TranscriptEntry> SimulatedModule::transcript() const {
    const std::lock_guard lock(mutex_);
    return transcript_;
}

std::vector<HidReport> SimulatedModule::reportsReceived() const {
    const std::lock_guard lock(mutex_);
    std::vector<HidReport> reports;
    for (const TranscriptEntry &entry : transcript_)
        if (entry.direction == Direction::ToModule)
            reports.push_back(entry.report);
    return reports;
}

void SimulatedModule::clearTranscript() {
    const std::lock_guard lock(mutex_);
    transcript_.clear();
}

void SimulatedModule::setRecordTranscript(bool record) {
    const std::lock_guard lock(mutex_);
    recordTranscript_ = record;
}

bool SimulatedModule::receive(int generation, const HidReport &report) {
    const std::lock_guard lock(mutex_);
    return receiveLocked(generation, report);
}

// The reply is found by comparing the queue's size before and after; no growth means silence, a
// held reply or an unplug. It is taken from the back, the entry just pushed, and the wait for its
// due time runs with the lock released.
std::optional<HidReport> SimulatedModule::exchange(const HidReport &report) {
    PendingReply reply;
    {
        const std::lock_guard lock(mutex_);
        const std::size_t before = replies_.size();
        if (!receiveLocked(generation_, report) || replies_.size() == before)
            return std::nullopt;
        reply = replies_.back();
        replies_.pop_back();
    }
    // A sleep can end a little early by the steady clock (Windows' timer ticks coarser):
    // the reply is never early.
    while (std::chrono::steady_clock::now() < reply.readyAt)
        std::this_thread::sleep_until(reply.readyAt);
    return reply.report;
}

// The count and the transcript entry come first, so faults go by report number from 1. With
// unplugAfter(3), reports 1 and 2 are answered and report 3 is counted, recorded, then unplugs
// with no reply. False only when unplugged or the handle's generation is stale.
bool SimulatedModule::receiveLocked(int generation, const HidReport &report) {
    if (!plugged_ || generation != generation_)
        return false;
    ++received_;
    if (recordTranscript_)
        transcript_.push_back({Direction::ToModule, report});
    if (unplugAfter_ > 0 && received_ >= unplugAfter_) {
        plugged_ = false;
        replies_.clear();
        replyReady_.notify_all();
        return true;
    }
    // The built-in answer always runs first, so its memory changes happen even when the responder
    // replaces the reply; a responder returning nullopt keeps the built-in reply.
    std::optional<HidReport> reply = answer(report);
    if (responder_)
        if (std::optional<HidReport> own = responder_(report))
            reply = own;
    // With stopReplyingAfter(5), reports 1 to 5 are answered and 6 on get nothing, though they are
    // still counted and still change memory.
    if (!reply || (stopReplyingAfter_ > 0 && received_ > stopReplyingAfter_))
        return true;
    (*reply)[0] = 0;
    if (holdReplyTo_ > 0 && received_ == holdReplyTo_) {
        heldReply_ = *reply;
        return true;
    }
    if (recordTranscript_)
        transcript_.push_back({Direction::FromModule, *reply});
    replies_.push_back({std::chrono::steady_clock::now() + latency_, *reply});
    replyReady_.notify_all();
    return true;
}

// A counter rather than a flag lets each read compare with its own snapshot, so one call ends
// every read waiting now and none started later.
void SimulatedModule::wakeReaders() {
    const std::lock_guard lock(mutex_);
    ++wakeUps_;
    replyReady_.notify_all();
}

// Unplug and generation are checked before the queue, so a stale handle never gets a reply; a due
// reply returns the buffer's size.
int SimulatedModule::read(int generation, HidReport &buffer, int timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint64_t wakeUps = wakeUps_;
    for (;;) {
        if (!plugged_ || generation != generation_)
            return -1;
        if (wakeUps_ != wakeUps)
            return 0;
        const auto now = std::chrono::steady_clock::now();
        if (!replies_.empty() && replies_.front().readyAt <= now) {
            buffer = replies_.front().report;
            replies_.pop_front();
            return static_cast<int>(buffer.size());
        }
        if (now >= deadline)
            return 0;
        if (!replies_.empty() && replies_.front().readyAt - now <= kLatencySpin) {
            // A timed wait wakes late by a tenth of a millisecond or more (more on a virtual
            // machine): the last stretch is waited out by yielding, so the set latency is
            // the latency the reader sees.
            lock.unlock();
            std::this_thread::yield();
            lock.lock();
            continue;
        }
        // Wakes at the deadline or kLatencySpin before the next reply is due, whichever is sooner;
        // any wake loops back to the checks above.
        const auto wakeAt = replies_.empty()
                                ? deadline
                                : std::min(replies_.front().readyAt - kLatencySpin, deadline);
        replyReady_.wait_until(lock, wakeAt);
    }
}

std::optional<HidReport> SimulatedModule::answer(const HidReport &request) {
    if (const ModuleSide *side = sidesByLetter()[request[1]])
        return side->answer(request, memory_, traits_);
    // A letter no conversation sends: its own letter back, as the appware does.
    HidReport reply{};
    reply[1] = request[1];
    return reply;
}

} // namespace talvorn
