#pragma once
// The delay from key to sound: LATENCY_NOTES short percussive notes of the loaded SoundFont,
// nothing else sounding, struck at uneven moments on the worker's clock and timed to their
// first sample in our callback's output and then to where the sound server plays them: read
// back from the output's monitor (PulseAudio, PipeWire's pulse server), or, through JACK, the
// playback latency the server declares for the ports the driver is connected to. Runs in the
// worker, after a check (the recommended buffer) or alone (`--latency`).

#include "diagnostic_records/latency_records.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fluid_engine {
class FluidSequencerEngine;
}

namespace diagnostic {

// FluidSynth's PulseAudio driver asks the server for a target of one period (tlength) whatever
// "audio.periods" says, and renders the next period while that one plays: two periods ahead.
inline constexpr int PULSE_DRIVER_PERIODS = 2;
// A note whose sound has not reached the output this long after its key is missing.
inline constexpr double NOTE_ARRIVAL_SECONDS = 1.0;

inline constexpr const char* NOTE_NEVER_ARRIVED =
    "a note did not reach the sound server's output within 1 s";
inline constexpr const char* OUTPUT_NOT_QUIET =
    "the output did not fall quiet between the notes: something else is playing";

struct LatencyRequest {
    int buffer = 256;
    // Through the running JACK server (at its buffer and rate) instead of the device named.
    bool jack = false;
    // Runs on the stall watch's thread when opening or closing the driver hangs in the sound
    // server (stall_watch.h) and must end the process; by default it writes OUTPUT_WENT_AWAY
    // as the log's error and exits with 1.
    std::function<void()> on_stall;
};

// The figure, or why there is none.
struct LatencyOutcome {
    std::optional<LatencyRecord> figure;
    std::string reason;
};

// Plays the notes on `engine`, which is started (SoundFont loaded, the workload's channels set
// up) with no driver open, through a driver of its own at `request.buffer`, and closes that
// driver again. `device` is the output's label or device name (not used through JACK). Throws
// std::runtime_error with OUTPUT_WENT_AWAY when the output goes away meanwhile.
LatencyOutcome measure_latency(fluid_engine::FluidSequencerEngine& engine,
                               const std::string& device, const LatencyRequest& request);

// `--latency` alone: starts an engine of its own, measures and returns the report. Throws
// std::exception when it cannot start, or with OUTPUT_WENT_AWAY.
LatencyReport run_latency(const std::filesystem::path& root, const std::filesystem::path& soundfont,
                          const std::string& device, const LatencyRequest& request);

} // namespace diagnostic
