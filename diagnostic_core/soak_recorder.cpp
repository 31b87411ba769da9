#include "diagnostic_core/soak_recorder.h"

#include "diagnostic_core/callback_recorder.h"

namespace diagnostic {

SoakRecorder::SoakRecorder(fluid_engine::fluid_synth_process_fn* process, fluid_synth_t* synth,
                           Clock clock)
    : process_(process), synth_(synth), clock_(clock) {}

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
    int result = -1;
    try {
        sample.start = clock_();
        if (frame_clock_ != nullptr) {
            const std::uint32_t frame_time = frame_clock_(frame_context_);
            // The server's counter wraps as an unsigned 32-bit number: so does the difference.
            if (frame_time != 0 && previous_frame_time_ != 0) {
                sample.frame_gap = frame_time - previous_frame_time_;
            }
            previous_frame_time_ = frame_time;
        }
        if (!scheduling_noted_.load(std::memory_order_relaxed)) {
            // The driver's thread keeps its scheduling for its whole life: once is enough.
            scheduling_ = platform::current_thread_scheduling();
            thread_ = platform::current_thread_id();
            scheduling_noted_.store(true, std::memory_order_release);
        }
        if (buffers_usable(frames, nout, out)) {
            // The output buffers serve as the effects buffers too, as in the check.
            result = process_(synth_, frames, nout, out, nout, out);
        }
        zero_buffers(frames, nout, out);
        sample.timing.duration = clock_() - sample.start;
    } catch (...) {
        zero_buffers(frames, nout, out);
    }
    sample.failed = result != 0;
    sample.timing.frames = frames;
    sample.timing.has_previous = has_previous_;
    sample.timing.gap = has_previous_ ? sample.start - previous_start_ : 0.0;
    sample.timing.previous_frames = has_previous_ ? previous_frames_ : 0;
    if (sample.start >= ready_instant_) {
        record(sample);
    }
    has_previous_ = true;
    previous_start_ = sample.start;
    previous_frames_ = frames;
    return result;
}

void SoakRecorder::record(const SoakSample& sample) noexcept {
    if (!ring_.push(sample)) {
        lost_.fetch_add(1, std::memory_order_relaxed);
    }
}

std::optional<platform::ThreadScheduling> SoakRecorder::audio_thread_scheduling() const {
    if (!scheduling_noted_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return scheduling_;
}

std::optional<platform::ThreadId> SoakRecorder::audio_thread_id() const {
    if (!scheduling_noted_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return thread_;
}

} // namespace diagnostic
