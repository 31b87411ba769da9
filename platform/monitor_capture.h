#pragma once
// Listening to what an audio output plays: a record stream on the monitor source of a
// PulseAudio sink (PipeWire's pulse server answers the same protocol). Each block that comes
// back is placed in time by the stream's own timing information (pa_stream_get_latency, which
// for a monitor counts back from the sample the sink is playing now), never by the moment the
// read returned.
//
// Threads: opened, read and closed on one thread (the worker's main thread). The stream runs
// on a private main loop that only read_until turns; nothing here touches the audio thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// Why listening could not start or went on no longer, as a latency figure's reason says it.
class MonitorUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* MONITOR_REFUSED =
    "the sound server would not let Veltric listen to its output";
inline constexpr const char* MONITOR_MISSING =
    "the output has no monitor source for Veltric to listen to";

// One block read back: per frame the largest magnitude over its channels, the moment its first
// frame is played (monotonic_seconds) and the delay the sink reports between mixing a frame
// and playing it, the device's own part.
struct MonitorBlock {
    const float* peaks = nullptr;
    std::size_t frames = 0;
    double first_played_at = 0.0;
    double device_seconds = 0.0;
};

class MonitorCapture {
public:
    // Listens to `sink` (its server name; empty or "default" for the server's default sink).
    // Throws MonitorUnavailable: MONITOR_MISSING when the sink has no monitor,
    // MONITOR_REFUSED when the server does not answer by `deadline` (monotonic seconds) or
    // refuses the stream.
    static std::unique_ptr<MonitorCapture> open(const std::string& sink, double deadline);

    // The sink's rate, at which the stream records.
    int sample_rate() const;

    // Hands over every block that arrives until `until` (monotonic seconds). Blocks the server
    // could not time yet are left out. False once the server has gone away.
    bool read_until(double until, const std::function<void(const MonitorBlock&)>& take);

    ~MonitorCapture();
    MonitorCapture(const MonitorCapture&) = delete;
    MonitorCapture& operator=(const MonitorCapture&) = delete;

    struct Handle; // the stream and its loop, per platform
    explicit MonitorCapture(std::unique_ptr<Handle> handle);

private:
    std::unique_ptr<Handle> handle_;
};

} // namespace platform
