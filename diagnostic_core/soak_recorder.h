#pragma once
// What the live driver's callback records during a soak, and the callback itself.
//
// A soak plays for hours, so the callback cannot keep every sample as a trial's recorder does:
// it hands each one to the main thread through a ring of fixed size instead. Threads: the
// main thread constructs the recorder and arms it before the driver is created; then the
// driver's thread is the ring's only writer (through `callback`) and the main thread its only
// reader (drain), each owning one index, published with release and read with acquire. The
// callback never allocates, locks, logs or waits; it reads the clock as the trial's recorder
// does. A ring that is full when a callback ends (the main thread held up for seconds) loses
// that callback's timing but counts it.

#include "base/spsc_ring.h"
#include "diagnostic_core/callback_core.h"
#include "diagnostic_core/trial_stats.h"
#include "fluid_sequencer_engine/fluid_api.h"
#include "platform/clock.h"
#include "platform/thread_scheduling.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace diagnostic {

// One callback of a soak: the trial's sample, when it started and whether it rendered.
struct SoakSample {
    CallbackSample timing;
    double start = 0.0; // seconds on the recorder's clock
    bool failed = false;
    // How far the sound server's frame clock moved since the previous callback, when the
    // output has one (JACK); 0 when unknown.
    std::uint32_t frame_gap = 0;
};

class SoakRecorder {
public:
    using Clock = CallbackCore::Clock;
    // The sound server's frame clock at the start of the cycle being rendered, read on the
    // realtime thread; 0 when the server does not tell it. It must not allocate, lock or wait.
    using FrameClock = std::uint32_t (*)(const void* context) noexcept;

    // Room for this many samples not yet drained: at 44100 / 64 callbacks a second, 16384
    // hold almost 24 s, far more than the main thread ever lets pass between two drains.
    static constexpr std::size_t RING_SIZE = 16384;

    // Main thread: `process` renders from `synth`; the ring is part of the recorder.
    SoakRecorder(fluid_engine::fluid_synth_process_fn* process, fluid_synth_t* synth,
                 Clock clock = platform::monotonic_seconds);

    // Main thread, before the driver exists: callbacks starting before `ready_instant` are the
    // warm-up and are not recorded.
    void arm(double ready_instant);
    // Main thread, before the driver exists: the late gaps are measured on the server's frame
    // clock, which counts the frames a stopped client missed, where it has one.
    void use_frame_clock(FrameClock clock, const void* context);

    // Realtime thread (the driver's): the driver's audio function (AUDIO_CALLBACK); `data` is
    // the recorder.
    static int callback(void* data, int frames, int nfx, float* fx[], int nout,
                        float* out[]) noexcept;

    // Main thread: every sample recorded since the last drain, oldest first, passed to `take`.
    template <class Take> void drain(Take&& take) { ring_.drain(std::forward<Take>(take)); }

    // Any thread: every callback so far, the warm-up's included (the output is alive while it
    // grows), and those recorded whose sample found the ring full.
    std::uint64_t calls() const { return calls_.load(std::memory_order_relaxed); }
    const std::atomic<std::uint64_t>& call_counter() const { return calls_; }
    std::uint64_t lost_samples() const { return lost_.load(std::memory_order_relaxed); }

    // Main thread, once a callback has come (calls() > 0): how the driver's thread was
    // scheduled, as its first callback found.
    std::optional<platform::ThreadScheduling> audio_thread_scheduling() const {
        return core_.audio_thread_scheduling();
    }
    // Main thread, likewise: the driver's thread, as its first callback found (the thread
    // whose processor is compared with the other programs').
    std::optional<platform::ThreadId> audio_thread_id() const { return core_.audio_thread_id(); }

private:
    int on_buffer(int frames, int nout, float* out[]) noexcept;
    void record(const SoakSample& sample) noexcept;

    CallbackCore core_;
    double ready_instant_ = 0.0;

    base::SpscRing<SoakSample, RING_SIZE> ring_;
    std::atomic<std::uint64_t> calls_{0};
    std::atomic<std::uint64_t> lost_{0};

    // The realtime thread's own.
    FrameClock frame_clock_ = nullptr;
    const void* frame_context_ = nullptr;
    std::uint32_t previous_frame_time_ = 0; // 0: none yet
};

} // namespace diagnostic
