#include "sim/SimulatedModule.h"

#include <algorithm>
#include <string_view>
#include <thread>

namespace talvorn {
namespace {
constexpr std::size_t kVersionOffset = 10;
constexpr std::size_t kChunkSize = 32;
constexpr std::chrono::microseconds kLatencySpin{300};
// The IP address's last octet: block 0, first part, data byte 4.
constexpr std::size_t kKeptDifferentByte = 4;
} // namespace

SimulatedModule::SimulatedModule() : hostClock_([] { return QDateTime::currentDateTime(); }) {}

void SimulatedModule::setSerialNumber(std::uint32_t serial) {
    const std::lock_guard lock(mutex_);
    serial_ = serial;
}

void SimulatedModule::setAppwareVersion(const std::string &text) {
    const std::lock_guard lock(mutex_);
    appwareVersion_ = text;
}

void SimulatedModule::setWrongIdentity(bool wrong) {
    const std::lock_guard lock(mutex_);
    wrongIdentity_ = wrong;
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
    keepsDifferent_ = keepsDifferent;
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

void SimulatedModule::unplug() {
    const std::lock_guard lock(mutex_);
    plugged_ = false;
    replies_.clear();
    heldReply_.reset();
    replyReady_.notify_all();
}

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
    return blocks_.at(static_cast<std::size_t>(block)).at(static_cast<std::size_t>(part));
}

void SimulatedModule::setBlockPart(int block, int part, const BlockPart &data) {
    const std::lock_guard lock(mutex_);
    blocks_.at(static_cast<std::size_t>(block)).at(static_cast<std::size_t>(part)) = data;
}

void SimulatedModule::loadFactoryConfiguration() {
    auto put = [](BlockPart &part, std::size_t at, std::string_view text) {
        std::copy(text.begin(), text.end(), part.begin() + static_cast<std::ptrdiff_t>(at));
    };
    BlockPart network{0x55, 192, 168, 1, 50, 192, 168, 1, 1, 255, 255, 255, 0, 0x00, 0, 80};
    BlockPart filler;
    filler.fill(0xFF);
    BlockPart names{}; // device name (31 bytes and a zero), then 16 bytes of user name
    put(names, 0, "TALVORN-SIM");
    put(names, 32, "admin");
    BlockPart secrets{}; // 12 bytes of password, then 16 bytes of Ethernet name
    put(secrets, 0, "talvorn");
    put(secrets, 12, "TALVORNSIM");
    const std::lock_guard lock(mutex_);
    blocks_ = {{{network, filler}, {names, secrets}}};
}

SimulatedModule::MacAddress SimulatedModule::macAddress() const {
    const std::lock_guard lock(mutex_);
    return mac_;
}

void SimulatedModule::setMacAddress(const MacAddress &mac) {
    const std::lock_guard lock(mutex_);
    mac_ = mac;
}

void SimulatedModule::setHasClock(bool hasClock) {
    const std::lock_guard lock(mutex_);
    hasClock_ = hasClock;
}

void SimulatedModule::setHostClock(std::function<QDateTime()> now) {
    const std::lock_guard lock(mutex_);
    hostClock_ = std::move(now);
}

QDateTime SimulatedModule::clock() const {
    const std::lock_guard lock(mutex_);
    return clockLocked();
}

QDateTime SimulatedModule::clockLocked() const {
    return hostClock_().addMSecs(clockOffsetMs_);
}

void SimulatedModule::setClock(const QDateTime &value) {
    const std::lock_guard lock(mutex_);
    clockOffsetMs_ = hostClock_().msecsTo(value);
}

std::vector<std::uint8_t> SimulatedModule::receivedImage() const {
    const std::lock_guard lock(mutex_);
    return image_;
}

bool SimulatedModule::imageComplete() const {
    const std::lock_guard lock(mutex_);
    return imageComplete_;
}

SimulatedModule::Memory SimulatedModule::memory() const {
    const std::lock_guard lock(mutex_);
    return {blocks_, clockOffsetMs_, image_, imageComplete_};
}

void SimulatedModule::setMemory(const Memory &memory) {
    const std::lock_guard lock(mutex_);
    blocks_ = memory.blocks;
    clockOffsetMs_ = memory.clockOffsetMs;
    image_ = memory.image;
    imageComplete_ = memory.imageComplete;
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
    std::optional<HidReport> reply = answer(report);
    if (responder_)
        if (std::optional<HidReport> own = responder_(report))
            reply = own;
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

void SimulatedModule::wakeReaders() {
    const std::lock_guard lock(mutex_);
    ++wakeUps_;
    replyReady_.notify_all();
}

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
        const auto wakeAt = replies_.empty()
                                ? deadline
                                : std::min(replies_.front().readyAt - kLatencySpin, deadline);
        replyReady_.wait_until(lock, wakeAt);
    }
}

std::optional<HidReport> SimulatedModule::answer(const HidReport &request) {
    HidReport reply{};
    reply[1] = request[1];
    const std::uint8_t sub = request[2];
    switch (request[1]) {
    case kStart:
        return identityReply();
    case kBlockFirstPart:
    case kBlockSecondPart:
        if (sub < 2) {
            auto &part = blocks_[sub][request[1] == kBlockFirstPart ? 0 : 1];
            std::copy(request.begin() + 3, request.end(), part.begin());
            if (keepsDifferent_ && sub == 0 && request[1] == kBlockFirstPart)
                part[kKeptDifferentByte] ^= 0x01;
        }
        return reply;
    case kReadFirstPart:
    case kReadSecondPart:
        if (sub < 2) {
            const auto &part = blocks_[sub][request[1] == kReadFirstPart ? 0 : 1];
            std::copy(part.begin(), part.end(), reply.begin() + 2);
        }
        return reply;
    case kMacAddress:
        std::copy(mac_.begin(), mac_.end(), reply.begin() + 2);
        return reply;
    case kClock:
        if (!hasClock_) {
            reply[1] = kNoClock;
            return reply;
        }
        if (sub == 'W') {
            const QDate date(2000 + request[8], request[7], request[6]);
            const QTime time(request[3], request[4], request[5]);
            if (date.isValid() && time.isValid())
                clockOffsetMs_ = hostClock_().msecsTo(QDateTime(date, time));
        }
        return clockReply();
    case kWebImage:
        if (sub == 'f') {
            image_.clear();
            imageComplete_ = false;
        } else if (sub == 'd') {
            image_.insert(image_.end(), request.begin() + 3, request.begin() + 3 + kChunkSize);
        } else if (sub == 'e') {
            imageComplete_ = true;
        }
        return reply;
    default:
        return reply;
    }
}

HidReport SimulatedModule::identityReply() const {
    HidReport reply{};
    reply[1] = kStart;
    reply[2] = 0;
    reply[3] = 1;
    reply[4] = wrongIdentity_ ? 3 : 2;
    for (int i = 0; i < 4; ++i)
        reply[6 + i] = static_cast<std::uint8_t>(serial_ >> (8 * i));
    const std::size_t room = reply.size() - kVersionOffset;
    const std::size_t count = std::min(appwareVersion_.size(), room);
    std::copy_n(appwareVersion_.begin(), count, reply.begin() + kVersionOffset);
    return reply;
}

HidReport SimulatedModule::clockReply() const {
    const QDateTime now = clockLocked();
    HidReport reply{};
    reply[1] = kClock;
    reply[2] = static_cast<std::uint8_t>(now.time().hour());
    reply[3] = static_cast<std::uint8_t>(now.time().minute());
    reply[4] = static_cast<std::uint8_t>(now.time().second());
    reply[5] = static_cast<std::uint8_t>(now.date().day());
    reply[6] = static_cast<std::uint8_t>(now.date().month());
    reply[7] = static_cast<std::uint8_t>(now.date().year() - 2000);
    return reply;
}

} // namespace talvorn
