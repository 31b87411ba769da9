#pragma once
// A session-length run (a soak): the check's workload played in the live audio callback for
// a whole duration at one buffer and note count, every glitch kept with its time, and once a
// second what the other programs used. Runs in the worker, as the check does.

#include "diagnostic_records/soak_records.h"

#include <filesystem>
#include <functional>
#include <string>

namespace diagnostic {

struct SoakRequest {
    double seconds = 0.0;
    int buffer = 256;
    int notes = 128;
    // Through the running JACK server, at its buffer and rate, instead of the device named.
    bool jack = false;
};

// Main-thread hooks of a soak, so that tests can shorten and stop it.
struct SoakHooks {
    // Asked a few times a second: true ends the run early, as the user's stop.
    std::function<bool()> stop_requested = [] { return false; };
    // Seconds the driver's first callbacks are not measured.
    double warm_up_seconds = 0.6;
    // Whether to read the other programs' usage once a second.
    bool readings = true;
};

// Plays the soak and returns its report. A run that ends early because of its output returns
// a report too, with `ended_early`; one whose output stops answering writes its result and
// ends the process. Throws std::exception when it cannot start (no SoundFont, no output).
// Writes a KIND_SOAK_STATUS record to the progress log once a second.
SoakReport run_soak(const std::filesystem::path& root, const std::filesystem::path& soundfont,
                    const std::string& device, const SoakRequest& request,
                    const SoakHooks& hooks = {});

// Writes the report as the log's "result" record.
void emit_soak_result(const SoakReport& report);

} // namespace diagnostic
