#include "diagnostic_core/callback_recorder.h"

#include <cmath>
#include <cstring>
#include <exception>

namespace diagnostic {

namespace {

// The smallest period size a trial asks for; a driver that honours it calls back at most
// RATE / 64 = 689.06 times a second.
constexpr int SMALLEST_PERIOD = 64;
// Driver opening and closing around the timed loop.
constexpr double CAPACITY_SLACK_SECONDS = 1.0;

} // namespace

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

std::size_t callback_capacity(double live_seconds, double overrun_seconds) {
    // A live phase of 8 s, plus one chord interval of overrun (0.25 s), plus 1 s of slack
    // for opening and closing the driver, at 44100 / 64 callbacks a second:
    // 9.25 s x 689.06 / s = 6374 samples (about 200 KiB), more than the phase can bring.
    const double seconds = live_seconds + overrun_seconds + CAPACITY_SLACK_SECONDS;
    return static_cast<std::size_t>(std::ceil(seconds * RATE / SMALLEST_PERIOD));
}

CallbackRecorder::CallbackRecorder(fluid_engine::fluid_synth_process_fn* process,
                                   fluid_synth_t* synth, std::size_t capacity, Clock clock)
    : process_(process), synth_(synth), clock_(clock), samples_(capacity) {}

void CallbackRecorder::arm(double ready_instant) {
    ready_instant_ = ready_instant;
    sample_count_ = 0;
    unsampled_ = 0;
    overflow_noted_ = false;
    has_previous_ = false;
    error_count_ = 0;
    scheduling_noted_ = false;
}

int CallbackRecorder::callback(void* data, int frames, int /*nfx*/, float* /*fx*/[], int nout,
                               float* out[]) noexcept {
    return static_cast<CallbackRecorder*>(data)->on_buffer(frames, nout, out);
}

int CallbackRecorder::on_buffer(int frames, int nout, float* out[]) noexcept {
    try {
        const double start = clock_();
        if (!scheduling_noted_) {
            // The driver's thread keeps its scheduling for its whole life: once is enough.
            scheduling_ = platform::current_thread_scheduling();
            scheduling_noted_ = true;
            thread_.id.store(platform::current_thread_id(), std::memory_order_release);
        }
        if (!buffers_usable(frames, nout, out)) {
            add_error("unusable output buffers");
            zero_buffers(frames, nout, out);
            return -1;
        }
        // The output buffers serve as the effects buffers too; the driver's own are unused.
        const int result = process_(synth_, frames, nout, out, nout, out);
        zero_buffers(frames, nout, out);
        const double end = clock_();
        if (start >= ready_instant_) {
            record(frames, start, end);
            if (result != 0) {
                add_error("render");
            }
        }
        has_previous_ = true;
        previous_start_ = start;
        previous_frames_ = frames;
        return result;
    } catch (const std::exception& e) {
        add_error(e.what());
    } catch (...) {
        add_error("unknown failure in the audio callback");
    }
    zero_buffers(frames, nout, out);
    return -1;
}

void CallbackRecorder::record(int frames, double start, double end) noexcept {
    if (sample_count_ == samples_.size()) {
        // Out of room: count the callback, keep no timing, and fail the trial rather than
        // pass it on callbacks nobody judged. Nothing is allocated here.
        ++unsampled_;
        if (!overflow_noted_) {
            overflow_noted_ = true;
            add_error("callback sample store full");
        }
        return;
    }
    CallbackSample& s = samples_[sample_count_++];
    s.frames = frames;
    s.duration = end - start;
    s.has_previous = has_previous_;
    s.gap = has_previous_ ? start - previous_start_ : 0.0;
    s.previous_frames = has_previous_ ? previous_frames_ : 0;
}

void CallbackRecorder::add_error(const char* text) noexcept {
    if (error_count_ < errors_.size()) {
        std::array<char, ERROR_TEXT_BYTES>& slot = errors_[error_count_];
        std::strncpy(slot.data(), text, slot.size() - 1);
        slot[slot.size() - 1] = '\0';
    }
    ++error_count_;
}

void CallbackRecorder::collect(TrialMeasurements& into) const {
    into.callbacks.assign(samples_.begin(),
                          samples_.begin() + static_cast<std::ptrdiff_t>(sample_count_));
    into.unsampled_callbacks = unsampled_;
    const std::size_t kept = std::min(error_count_, errors_.size());
    for (std::size_t i = 0; i < kept; ++i) {
        into.callback_errors.emplace_back(errors_[i].data());
    }
    into.untold_callback_errors = error_count_ - kept;
}

std::optional<platform::ThreadId> CallbackRecorder::audio_thread_id() const {
    const platform::ThreadId thread = thread_.id.load(std::memory_order_acquire);
    return thread != 0 ? std::optional<platform::ThreadId>(thread) : std::nullopt;
}

std::optional<platform::ThreadScheduling> CallbackRecorder::audio_thread_scheduling() const {
    if (!scheduling_noted_) {
        return std::nullopt;
    }
    return scheduling_;
}

} // namespace diagnostic
