/*
 * Times the driver's callbacks and hands the samples to the main thread. The driver enters through
 * callback, on_buffer renders and measures through core_, and record pushes to the ring. Both arm
 * and use_frame_clock write plain fields that the realtime thread reads without synchronisation,
 * so they must run before the driver starts.
 */
#include "diagnostic_core/soak_recorder.h"

#include "diagnostic_core/callback_recorder.h"

namespace diagnostic {

SoakRecorder::SoakRecorder(fluid_engine::fluid_synth_process_fn* process, fluid_synth_t* synth,
                           Clock clock)
    : core_(process, synth, clock) {}

void SoakRecorder::arm(double ready_instant) {
    ready_instant_ = ready_instant;
}

void SoakRecorder::use_frame_clock(FrameClock clock, const void* context) {
    frame_clock_ = clock;
    frame_context_ = context;
}

int SoakRecorder::callback(void* data, int frames, int /*nfx*/, float* /*fx*/[], int nout,
                           float* out[]) noexcept {
    return static_cast<SoakRecorder*>(data)->on_buffer(frames, nout, out);
}

int SoakRecorder::on_buffer(int frames, int nout, float* out[]) noexcept {
    calls_.fetch_add(1, std::memory_order_relaxed);
    SoakSample sample;
    // Stays -1 if anything throws before a result exists, so the sample is marked failed.
    int result = -1;
    double duration = 0.0;
    try {
        sample.start = core_.begin();
        if (frame_clock_ != nullptr) {
            const std::uint32_t frame_time = frame_clock_(frame_context_);
            // The server's counter wraps as an unsigned 32-bit number: so does the difference.
            if (frame_time != 0 && previous_frame_time_ != 0) {
                // From 4294967290 to 250 this gives 256.
                sample.frame_gap = frame_time - previous_frame_time_;
            }
            previous_frame_time_ = frame_time;
        }
        result = core_.render(frames, nout, out).value_or(-1);
        duration = core_.now() - sample.start;
    } catch (...) {
        // An exception leaving a noexcept function would end the process; the buffer is silenced
        // instead.
        zero_buffers(frames, nout, out);
    }
    sample.failed = result != 0;
    // Runs for warm-up callbacks too, so core_ follows an unbroken sequence.
    sample.timing = core_.follow(frames, sample.start, duration);
    if (sample.start >= ready_instant_) {
        record(sample);
    }
    return result;
}

void SoakRecorder::record(const SoakSample& sample) noexcept {
    if (!ring_.push(sample)) {
        lost_.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace diagnostic
