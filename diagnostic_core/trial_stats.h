#pragma once
// The statistics, the pass rule and the TrialRecord of one trial, computed from what the
// trial recorded. Pure: no engine, no clock, so every boundary of the rule can be checked
// with hand-made durations and callback samples.

#include "diagnostic_records/pass_rule.h"
#include "diagnostic_records/records.h"
#include "fluid_sequencer_engine/engine_limits.h"

#include <cstddef>
#include <string>
#include <vector>

namespace diagnostic {

inline constexpr int RATE = fluid_engine::SAMPLE_RATE; // synthesis frames per second
inline constexpr int ENGINE_VOICE_LIMIT = fluid_engine::VOICE_LIMIT;
inline constexpr std::size_t KEPT_CALLBACK_ERRORS = 5;

// One recorded callback. `gap` and `previous_frames` exist only when there was a previous
// call (also one during the warm-up); both come from the same memory, so one flag serves.
struct CallbackSample {
    int frames = 0;
    double duration = 0.0; // rendering plus clearing, seconds
    bool has_previous = false;
    double gap = 0.0; // start of the previous call to the start of this one, seconds
    int previous_frames = 0;
};

struct TrialMeasurements {
    int period_size = 0;
    int notes = 0;
    Stage stage = Stage::buffer;
    bool driver_open = false;
    std::vector<double> offline_durations; // timed blocks only (the 51st on), seconds
    int peak_voices = 0;
    std::vector<CallbackSample> callbacks;
    // Recorded callbacks whose sample found no room left; they count as callbacks but
    // carry no timing.
    std::size_t unsampled_callbacks = 0;
    std::vector<std::string> callback_errors; // in the order they occurred
    // Errors that happened but whose text was not kept (the callback keeps only a few).
    std::size_t untold_callback_errors = 0;
};

// Sorts ascending and returns the element at min(n - 1, trunc((n - 1) * fraction));
// 0.0 for no values.
double percentile(std::vector<double> values, double fraction);

// Whether the gap before this callback is late by the pass rule: longer than
// LATE_GAP_PERIODS of the previous callback's period, and never less than MIN_LATE_GAP_SECONDS.
bool is_late_gap(const CallbackSample& s);

// The TrialRecord, with the pass verdict of the ten conditions. The two worst budget percents
// are the integer 100 when there is nothing to judge, a double otherwise.
TrialRecord build_trial_record(const TrialMeasurements& m);

} // namespace diagnostic
