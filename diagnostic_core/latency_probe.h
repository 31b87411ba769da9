#pragma once
// The audio callback of the key-to-sound measurement: it renders into the driver's buffers and
// leaves the sound there (these notes must reach the output), and finds in them the first
// sample of the note the main thread has just struck.
//
// Threads: the main thread arms a note and reads what the callback found through atomics;
// the driver's thread writes them. The callback never allocates, locks or logs.

#include "fluid_sequencer_engine/fluid_api.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace diagnostic {

class LatencyProbe {
public:
    // Main thread: `process` renders from `synth`, played at `sample_rate`.
    LatencyProbe(fluid_engine::fluid_synth_process_fn* process, fluid_synth_t* synth,
                 int sample_rate)
        : process_(process), synth_(synth), rate_(sample_rate) {}

    // Realtime thread (the driver's): the driver's audio function (AUDIO_CALLBACK); `data` is
    // the probe.
    static int callback(void* data, int frames, int nfx, float* fx[], int nout,
                        float* out[]) noexcept;

    // Main thread, just before the note-on of note `note` (counted from 0) is sent.
    void arm(int note) { armed_.store(note, std::memory_order_release); }
    // Main thread: when the armed note's first sample left our callback (its start on the
    // monotonic clock plus the frames before that sample), once the callback has found it.
    std::optional<double> onset_of(int note) const;
    // Main thread, once onset_of(note) has a value: the frames of the callback that carried it.
    int onset_frames() const { return onset_frames_.load(std::memory_order_relaxed); }
    // Main thread: the end (monotonic seconds) of the newest callback that carried sound.
    double last_sound_at() const { return last_sound_.load(std::memory_order_acquire); }
    // Any thread: the callbacks so far, for the stall watch and to see that the driver still
    // plays.
    const std::atomic<std::uint64_t>& calls() const { return calls_; }

private:
    int on_buffer(int frames, int nout, float* out[]) noexcept;

    fluid_engine::fluid_synth_process_fn* process_;
    fluid_synth_t* synth_;
    int rate_;
    std::atomic<int> armed_{-1};
    std::atomic<int> found_{-1};
    std::atomic<double> onset_at_{0.0}; // written before found_ is released
    std::atomic<int> onset_frames_{0};  // likewise
    std::atomic<double> last_sound_{0.0};
    std::atomic<std::uint64_t> calls_{0};
};

} // namespace diagnostic
