#pragma once
// A soak of `seconds` (a minute unless told) with a burst of glitches half-way (slow callbacks,
// a late one and a server xrun, over three seconds whose worst callbacks pass the limit), one
// callback error near the end whose busiest program has a long name, and a long output name: the
// words that could run past the chart's edges.

#include "diagnostic_records/soak_records.h"

#include <string>

namespace soak_fixture {

inline diagnostic::SoakGlitchRecord glitch(double at, diagnostic::GlitchKind kind,
                                           const char* program) {
    diagnostic::SoakGlitchRecord g;
    g.at_seconds = at;
    g.kind = kind;
    if (kind == diagnostic::GlitchKind::slow_callback) {
        g.budget_percent = 120.0;
    } else if (kind == diagnostic::GlitchKind::late_gap) {
        g.gap_ms = 42.0;
    }
    g.busiest_program = program;
    g.busiest_core_percent = 97.0;
    return g;
}

inline diagnostic::SoakReport burst_soak(int seconds = 60) {
    diagnostic::SoakReport soak;
    soak.seconds_asked = soak.seconds_played = seconds;
    soak.buffer = 256;
    soak.periods = 2;
    soak.notes = 128;
    soak.sample_rate = 48000;
    soak.output = "Built-in Audio Analog Stereo (alsa_output.pci-0000_00_1f.3.analog-stereo, "
                  "through PipeWire's PulseAudio server on the default card)";
    const int burst = seconds / 2;
    for (int second = 0; second < seconds; ++second) {
        diagnostic::SoakSecondRecord s;
        s.second = second;
        s.callbacks = 187;
        s.mean_budget_percent = 20.0;
        s.worst_budget_percent =
            second >= burst && second <= burst + 2 ? 150.0 + 20 * (second - burst) : 35.0;
        soak.seconds.push_back(s);
    }
    using namespace diagnostic;
    soak.glitches = {glitch(burst + 0.2, GlitchKind::slow_callback, "chromium"),
                     glitch(burst + 0.6, GlitchKind::slow_callback, "chromium"),
                     glitch(burst + 1.1, GlitchKind::late_gap, "chromium"),
                     glitch(burst + 1.5, GlitchKind::slow_callback, "chromium"),
                     glitch(burst + 2.4, GlitchKind::slow_callback, "tracker-miner-fs-3"),
                     glitch(burst + 2.8, GlitchKind::server_xrun, "tracker-miner-fs-3"),
                     glitch(seconds - 0.3, GlitchKind::callback_error,
                            "a-program-with-a-very-long-name-that-runs-on-and-on-and-on")};
    soak.glitch_count = static_cast<std::int64_t>(soak.glitches.size());
    return soak;
}

} // namespace soak_fixture
