/*
 * Renders each of the driver's buffers and notes when the armed note first becomes audible. The
 * driver enters through callback, which passes to on_buffer; the thread that strikes the keys
 * polls onset_of, and atomics carry the figures between them.
 */
#include "diagnostic_core/latency_probe.h"

#include "diagnostic_core/callback_recorder.h"
#include "diagnostic_core/latency_timing.h"
#include "platform/clock.h"

#include <cmath>

namespace diagnostic {

int LatencyProbe::callback(void* data, int frames, int, float*[], int nout, float* out[]) noexcept {
    return static_cast<LatencyProbe*>(data)->on_buffer(frames, nout, out);
}

std::optional<double> LatencyProbe::onset_of(int note) const {
    if (found_.load(std::memory_order_acquire) != note) {
        return std::nullopt;
    }
    return onset_at_.load(std::memory_order_relaxed);
}

int LatencyProbe::on_buffer(int frames, int nout, float* out[]) noexcept {
    const double start = platform::monotonic_seconds();
    calls_.fetch_add(1, std::memory_order_release);
    if (!buffers_usable(frames, nout, out)) {
        zero_buffers(frames, nout, out);
        return -1;
    }
    // The library adds into the buffers it is given; the driver's may hold the last period.
    zero_buffers(frames, nout, out);
    const int result = process_(synth_, frames, nout, out, nout, out);
    int first = -1;
    for (int f = 0; f < frames && first < 0; ++f) {
        for (int c = 0; c < nout; ++c) {
            if (std::fabs(out[c][f]) > ONSET_LEVEL) {
                first = f;
                break;
            }
        }
    }
    if (first >= 0) {
        const int armed = armed_.load(std::memory_order_acquire);
        // Only the first loud buffer counts for a note; later ones fail this test until another
        // number is armed.
        if (armed >= 0 && found_.load(std::memory_order_relaxed) != armed) {
            // Sample 96 at 48000 Hz lies 2 ms after the buffer's start.
            onset_at_.store(start + static_cast<double>(first) / rate_, std::memory_order_relaxed);
            onset_frames_.store(frames, std::memory_order_relaxed);
            // Stored last, with release: whoever sees this number through onset_of's acquire also
            // sees the time and buffer size stored above.
            found_.store(armed, std::memory_order_release);
        }
        last_sound_.store(start + static_cast<double>(frames) / rate_, std::memory_order_release);
    }
    return result;
}

} // namespace diagnostic
