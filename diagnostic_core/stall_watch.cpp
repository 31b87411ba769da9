/*
 * The constructor starts a thread that samples the callback counter until the destructor stops it,
 * while begin and end mark the span to be judged. One mutex guards that span and the stop flag,
 * and the thread gives it up only while it waits.
 */
#include "diagnostic_core/stall_watch.h"

namespace diagnostic {

namespace {
constexpr auto POLL = std::chrono::milliseconds(250);
} // namespace

StallWatch::StallWatch(const std::atomic<std::uint64_t>& calls, std::function<void()> on_stall)
    : calls_(calls), on_stall_(std::move(on_stall)), thread_([this] { watch(); }) {}

StallWatch::~StallWatch() {
    {
        // The thread tests the flag and starts its wait under this lock, so the notification
        // cannot fall between the two and be lost.
        const std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StallWatch::begin() {
    const std::lock_guard<std::mutex> lock(mutex_);
    watching_ = true;
    // Without a fresh start time, a callback silence from before this call would count against it.
    began_ = Clock::now();
}

void StallWatch::end() {
    const std::lock_guard<std::mutex> lock(mutex_);
    watching_ = false;
}

void StallWatch::watch() {
    const auto stall = std::chrono::duration<double>(OUTPUT_STALL_SECONDS);
    std::unique_lock<std::mutex> lock(mutex_);
    std::uint64_t seen = calls_.load(std::memory_order_relaxed);
    auto quiet_since = Clock::now();
    while (!finished_) {
        wake_.wait_for(lock, POLL);
        const auto now = Clock::now();
        if (const std::uint64_t calls = calls_.load(std::memory_order_relaxed); calls != seen) {
            seen = calls;
            quiet_since = now;
        }
        // Holding the lock: the main thread cannot leave the call and carry on logging.
        if (watching_ && !finished_ && now - began_ >= stall && now - quiet_since >= stall) {
            on_stall_();
        }
    }
}

} // namespace diagnostic
