#pragma once
// Bounds the calls that wait on the sound server (creating and deleting a live driver): a
// server that stops answering without going away leaves the driver's thread blocked in its
// write, and deleting the driver joins that thread. A thread of the watch's own looks every
// quarter second; a watched call that has gone on for OUTPUT_STALL_SECONDS with no callback in
// that time calls `on_stall`, which must end the process (the driver thread cannot be joined).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace diagnostic {

// How long creating or deleting the live driver may go on with no callback before the worker
// gives up on the output (seconds of real time).
inline constexpr double OUTPUT_STALL_SECONDS = 5.0;

class StallWatch {
public:
    // `calls` counts the driver's callbacks (any thread may add to it); callbacks still coming
    // mean the output is alive. `on_stall` runs on the watch's thread, holding the watch's
    // lock, so the main thread cannot leave the watched call meanwhile; it never returns.
    StallWatch(const std::atomic<std::uint64_t>& calls, std::function<void()> on_stall);
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    ~StallWatch();

    // Main thread, around one watched call.
    void begin();
    void end();

private:
    using Clock = std::chrono::steady_clock;

    void watch();

    const std::atomic<std::uint64_t>& calls_;
    std::function<void()> on_stall_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool watching_ = false;
    bool finished_ = false;
    Clock::time_point began_;
    std::thread thread_; // last: starts once the members above exist
};

} // namespace diagnostic
