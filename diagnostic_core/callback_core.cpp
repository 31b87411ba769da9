/*
 * Carries a driver callback through begin, render and follow: the start is clocked, the output is
 * rendered and cleared, and a sample ties the callback to the one before. Follow comes last
 * because it overwrites the previous start that the gap is taken from. The thread's scheduling and
 * id reach the main thread through noted_, which is set after both are written and checked before
 * either is read.
 */
#include "diagnostic_core/callback_core.h"

#include <cstring>

namespace diagnostic {

// Render also calls this on buffers it has just refused, so null arrays, null channels and
// negative counts are skipped.
void zero_buffers(int frames, int nout, float* out[]) noexcept {
    if (frames <= 0 || out == nullptr) {
        return;
    }
    for (int i = 0; i < nout; ++i) {
        if (out[i] != nullptr) {
            std::memset(out[i], 0, static_cast<std::size_t>(frames) * sizeof(float));
        }
    }
}

bool buffers_usable(int frames, int nout, float* out[]) noexcept {
    if (frames < 0 || nout < 0 || (nout > 0 && out == nullptr)) {
        return false;
    }
    for (int i = 0; i < nout; ++i) {
        if (out[i] == nullptr) {
            return false;
        }
    }
    return true;
}

CallbackCore::CallbackCore(CallbackCore&& other) noexcept
    : process_(other.process_), synth_(other.synth_), clock_(other.clock_),
      has_previous_(other.has_previous_), previous_start_(other.previous_start_),
      previous_frames_(other.previous_frames_), noted_(other.noted_.load()),
      scheduling_(other.scheduling_), thread_(other.thread_) {}

void CallbackCore::reset() noexcept {
    // The old start and frame count can stay, since follow ignores them while this is false.
    has_previous_ = false;
    noted_.store(false, std::memory_order_relaxed);
}

double CallbackCore::begin() {
    const double start = clock_();
    if (!noted_.load(std::memory_order_relaxed)) {
        scheduling_ = platform::current_thread_scheduling();
        thread_ = platform::current_thread_id();
        noted_.store(true, std::memory_order_release);
    }
    return start;
}

std::optional<int> CallbackCore::render(int frames, int nout, float* out[]) {
    if (!buffers_usable(frames, nout, out)) {
        zero_buffers(frames, nout, out);
        return std::nullopt;
    }
    // The output buffers serve as the effects buffers too; the driver's own are unused.
    const int result = process_(synth_, frames, nout, out, nout, out);
    zero_buffers(frames, nout, out);
    return result;
}

CallbackSample CallbackCore::follow(int frames, double start, double duration) noexcept {
    CallbackSample sample;
    sample.frames = frames;
    sample.duration = duration;
    sample.has_previous = has_previous_;
    // Taken from start to start, so it includes the previous callback's own duration: starts at
    // 2.000 and 2.012 give 0.012.
    sample.gap = has_previous_ ? start - previous_start_ : 0.0;
    sample.previous_frames = has_previous_ ? previous_frames_ : 0;
    has_previous_ = true;
    previous_start_ = start;
    previous_frames_ = frames;
    return sample;
}

std::optional<platform::ThreadScheduling> CallbackCore::audio_thread_scheduling() const {
    if (!noted_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return scheduling_;
}

std::optional<platform::ThreadId> CallbackCore::audio_thread_id() const {
    if (!noted_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return thread_;
}

} // namespace diagnostic
