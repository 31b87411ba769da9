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

std::size_t callback_capacity(double live_seconds, double overrun_seconds) {
    // A live phase of 8 s, plus one chord interval of overrun (0.25 s), plus 1 s of slack
    // for opening and closing the driver, at 44100 / 64 callbacks a second:
    // 9.25 s x 689.06 / s = 6374 samples (about 200 KiB), more than the phase can bring.
    const double seconds = live_seconds + overrun_seconds + CAPACITY_SLACK_SECONDS;
    return static_cast<std::size_t>(std::ceil(seconds * RATE / SMALLEST_PERIOD));
}

CallbackRecorder::CallbackRecorder(fluid_engine::fluid_synth_process_fn* process,
                                   fluid_synth_t* synth, std::size_t capacity, Clock clock)
    : core_(process, synth, clock), samples_(capacity) {}

void CallbackRecorder::arm(double ready_instant) {
    ready_instant_ = ready_instant;
    sample_count_ = 0;
    unsampled_ = 0;
    overflow_noted_ = false;
    error_count_ = 0;
    core_.reset();
}

int CallbackRecorder::callback(void* data, int frames, int /*nfx*/, float* /*fx*/[], int nout,
                               float* out[]) noexcept {
    return static_cast<CallbackRecorder*>(data)->on_buffer(frames, nout, out);
}

int CallbackRecorder::on_buffer(int frames, int nout, float* out[]) noexcept {
    try {
        const double start = core_.begin();
        const std::optional<int> result = core_.render(frames, nout, out);
        if (!result) {
            add_error("unusable output buffers");
            return -1;
        }
        const CallbackSample sample = core_.follow(frames, start, core_.now() - start);
        if (start >= ready_instant_) {
            record(sample);
            if (*result != 0) {
                add_error("render");
            }
        }
        return *result;
    } catch (const std::exception& e) {
        add_error(e.what());
    } catch (...) {
        add_error("unknown failure in the audio callback");
    }
    zero_buffers(frames, nout, out);
    return -1;
}

void CallbackRecorder::record(const CallbackSample& sample) noexcept {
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
    samples_[sample_count_++] = sample;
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

} // namespace diagnostic
