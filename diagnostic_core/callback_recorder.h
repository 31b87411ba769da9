#pragma once
// What the live driver's callback measures, and the callback itself.
//
// Threads: the main thread constructs the recorder and arms it before the driver is
// created; from then on only the driver's thread writes to it, through `callback`; the main
// thread reads it again (collect) only after delete_fluid_audio_driver has returned, which
// joins the driver's thread. Thread creation and join order the accesses, so there is no
// lock, and the callback never allocates, logs or waits.

#include "diagnostic_core/callback_core.h"
#include "diagnostic_core/trial_stats.h"
#include "fluid_sequencer_engine/fluid_api.h"
#include "platform/clock.h"
#include "platform/thread_scheduling.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>
#include <vector>

namespace diagnostic {

// Room for the samples of a live phase of `live_seconds`, reserved before the driver opens.
std::size_t callback_capacity(double live_seconds, double overrun_seconds);

class CallbackRecorder {
public:
    using Clock = CallbackCore::Clock;

    // Main thread: `process` renders from `synth`; `capacity` samples are allocated here, never
    // later.
    // `clock` times the callbacks; tests pass one of their own.
    CallbackRecorder(fluid_engine::fluid_synth_process_fn* process, fluid_synth_t* synth,
                     std::size_t capacity, Clock clock = platform::monotonic_seconds);

    // Main thread, before the driver exists: callbacks starting before `ready_instant`
    // (seconds on the recorder's clock) are the warm-up and are not recorded.
    void arm(double ready_instant);

    // Realtime thread (the driver's): the driver's audio function (AUDIO_CALLBACK); `data` is
    // the recorder.
    static int callback(void* data, int frames, int nfx, float* fx[], int nout,
                        float* out[]) noexcept;

    // Main thread, after the driver has been deleted: adds the callback samples and errors.
    void collect(TrialMeasurements& into) const;

    // Main thread, after the driver has been deleted: how the driver's thread was scheduled,
    // as its first callback found; absent when no callback came.
    std::optional<platform::ThreadScheduling> audio_thread_scheduling() const {
        return core_.audio_thread_scheduling();
    }
    // Main thread, while the driver plays too: the driver's thread, once a callback has come
    // (published by it with release); none before.
    std::optional<platform::ThreadId> audio_thread_id() const { return core_.audio_thread_id(); }

private:
    static constexpr std::size_t ERROR_TEXT_BYTES = 120;

    int on_buffer(int frames, int nout, float* out[]) noexcept;
    void record(const CallbackSample& sample) noexcept;
    void add_error(const char* text) noexcept;

    CallbackCore core_;
    double ready_instant_ = 0.0;

    std::vector<CallbackSample> samples_; // sized once; slots are overwritten, never added
    std::size_t sample_count_ = 0;
    std::size_t unsampled_ = 0;
    bool overflow_noted_ = false;

    // Only the kept error texts have room; later errors are counted.
    std::array<std::array<char, ERROR_TEXT_BYTES>, KEPT_CALLBACK_ERRORS> errors_{};
    std::size_t error_count_ = 0;
};

} // namespace diagnostic
