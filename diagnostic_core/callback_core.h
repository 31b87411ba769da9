#pragma once
// What the check's and the soak's recorders do alike in a live driver's callback: time it,
// note once how the driver's thread is scheduled, render into the driver's buffers and zero
// them (the rendered sound is measured, never played), and keep the gap to the previous
// callback.
//
// Threads: the main thread constructs and resets the core before the driver exists; then only
// the realtime thread (the driver's) calls begin, render and follow. The thread's scheduling
// and id are published by the first callback with release, so the main thread can read them
// while the driver plays. Nothing here allocates, locks or waits; the first callback's
// scheduling note makes the callback's only system calls.

#include "diagnostic_core/trial_stats.h"
#include "fluid_sequencer_engine/fluid_api.h"
#include "platform/thread_scheduling.h"

#include <atomic>
#include <optional>

namespace diagnostic {

// For audio callbacks: whether the driver's output buffers can be written, and clearing them
// (the rendered sound is measured, never played). Neither allocates nor locks.
bool buffers_usable(int frames, int nout, float* out[]) noexcept;
void zero_buffers(int frames, int nout, float* out[]) noexcept;

class CallbackCore {
public:
    // Seconds on a monotonic clock, read on the realtime thread: a plain function, so that
    // reading it never allocates.
    using Clock = double (*)();

    // Main thread: `process` renders from `synth`; `clock` times the callbacks.
    CallbackCore(fluid_engine::fluid_synth_process_fn* process, fluid_synth_t* synth,
                 Clock clock) noexcept
        : process_(process), synth_(synth), clock_(clock) {}
    // Main thread, before any driver exists (a recorder moves only then).
    CallbackCore(CallbackCore&& other) noexcept;
    CallbackCore& operator=(CallbackCore&&) = delete;

    // Main thread, before the driver exists: forgets the previous callback and the thread.
    void reset() noexcept;

    // Realtime thread: the clock now.
    double now() const { return clock_(); }
    // Realtime thread, first in every callback: its start on the clock; the first callback
    // also notes the thread's scheduling and id (it keeps them for its whole life).
    double begin();
    // Realtime thread: renders `frames` into the driver's buffers and zeroes them; nullopt,
    // without rendering, when the buffers cannot be written. What the renderer throws passes
    // to the recorder, whose callback catches it.
    std::optional<int> render(int frames, int nout, float* out[]);
    // Realtime thread, last in a callback that started at `start` and rendered `frames` for
    // `duration` seconds: its sample, with the gap from the previous callback's start; it
    // becomes the previous callback.
    CallbackSample follow(int frames, double start, double duration) noexcept;

    // Main thread, once a callback has come: how the driver's thread was scheduled, and the
    // thread; absent before.
    std::optional<platform::ThreadScheduling> audio_thread_scheduling() const;
    std::optional<platform::ThreadId> audio_thread_id() const;

private:
    fluid_engine::fluid_synth_process_fn* process_;
    fluid_synth_t* synth_;
    Clock clock_;

    // The realtime thread's own.
    bool has_previous_ = false;
    double previous_start_ = 0.0;
    int previous_frames_ = 0;

    // Written by the first callback before `noted_` is released.
    std::atomic<bool> noted_{false};
    platform::ThreadScheduling scheduling_;
    platform::ThreadId thread_ = 0;
};

} // namespace diagnostic
