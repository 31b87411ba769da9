#pragma once
// The record of the delay from key to sound: short notes played through the real output and
// timed from the key to where the sound server plays them, with each part (ours, the server's,
// the device's) apart. It follows the conventions of records.h: members listed once in a fixed
// order, tolerant reading.

#include "diagnostic_records/json_text.h"

#include <optional>
#include <string>

namespace diagnostic {

// The report's member of the delay (LatencyRecord or null), and of why it is null.
inline constexpr const char* LATENCY_MEMBER = "latency";
inline constexpr const char* LATENCY_REASON_MEMBER = "latency_not_measured";
// The "kind" of the report of `--latency` alone.
inline constexpr const char* KIND_LATENCY = "latency";

// Where the server's part was read: a record stream on the output's monitor, or the playback
// latency the JACK server declares for the ports the driver plays to.
inline constexpr const char* THROUGH_MONITOR = "monitor";
inline constexpr const char* THROUGH_JACK_PORTS = "jack_ports";

// The worker's progress text while the notes play, which the front words for the player.
inline constexpr const char* LATENCY_PROGRESS = "Playing 20 short notes to time them...";

// The notes a measurement plays.
inline constexpr int LATENCY_NOTES = 20;

struct LatencyRecord {
    int buffer = 0;
    // The periods the driver really keeps ahead of the sound server: FluidSynth's PulseAudio
    // driver asks for one period whatever the engine asks, and renders one more ahead. Null
    // where the server keeps its own (JACK).
    std::optional<int> periods;
    double median_ms = 0.0; // from the key to the sound, over the notes
    double min_ms = 0.0;
    double max_ms = 0.0;
    double ours_ms = 0.0;   // median: the key to the note's first sample in our callback's output
    double server_ms = 0.0; // median: that sample to the sound server's playing it
    // Median: the delay the device reports after that, null where the server's figure holds it
    // (JACK declares one latency for its ports).
    std::optional<double> device_reported_ms;
    std::string through;
    int notes = 0;

    Json to_json() const;
    static LatencyRecord from_json(const Json& json);
};

// The report of `veltric --console --latency`: the figure, or why there is none.
struct LatencyReport {
    std::string kind = KIND_LATENCY;
    double started_at = 0.0;
    std::string output;
    int buffer = 0;
    int sample_rate = 0;
    std::optional<LatencyRecord> latency;
    std::optional<std::string> latency_not_measured;
    double finished_at = 0.0;

    Json to_json() const;
    static LatencyReport from_json(const Json& json);
};

// True for a document whose "kind" is KIND_LATENCY.
bool is_latency_document(const Json& document);

} // namespace diagnostic
