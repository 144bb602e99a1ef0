#pragma once

#include <memory>
#include <string>
#include <utility>

namespace talvorn {

// An exclusive advisory lock on a module's device node, held by one conversation from
// its start report to its end, so two programs never interleave their reports on one
// module. A path that is no file needs no lock, unless its bus holds one of its own (a
// simulated module's state file). Move-only; the lock goes with the object.
class ModuleLock {
  public:
    // A bus's own lock on a module that is no device node: let go when destroyed.
    class Hold {
      public:
        virtual ~Hold() = default;
    };

    ModuleLock() = default;
    ModuleLock(std::unique_ptr<Hold> hold, std::string path)
        : hold_(std::move(hold)), path_(std::move(path)) {}
    ~ModuleLock() { release(); }
    ModuleLock(ModuleLock &&other) noexcept
        : handle_(std::exchange(other.handle_, kNone)), hold_(std::move(other.hold_)),
          path_(std::move(other.path_)) {}
    ModuleLock &operator=(ModuleLock &&other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, kNone);
            hold_ = std::move(other.hold_);
            path_ = std::move(other.path_);
        }
        return *this;
    }
    ModuleLock(const ModuleLock &) = delete;
    ModuleLock &operator=(const ModuleLock &) = delete;

    struct Attempt;
    // Takes the lock without waiting. inUse: another holder has it (nothing was taken).
    static Attempt acquire(const std::string &devicePath);

    bool held() const { return handle_ != kNone || hold_; }
    // The node locked; empty when none is.
    const std::string &path() const { return path_; }

  private:
    static constexpr long long kNone = -1;
    ModuleLock(long long handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void release() {
        hold_.reset();
        releaseNode();
        path_.clear();
    }
    void releaseNode();

    long long handle_ = kNone; // the platform's handle of the locked node
    std::unique_ptr<Hold> hold_;
    std::string path_;
};

struct ModuleLock::Attempt {
    ModuleLock lock;
    bool inUse = false;
};

} // namespace talvorn
