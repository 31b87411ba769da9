#pragma once
// The calibration sequence without the engine: the trial queue with its skip and growth
// rules, `recommend`, and the capacity members of the report. The trial itself comes in as
// a function, so the whole walk can be driven by a table of outcomes.

#include "diagnostic_core/json_text.h"

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace diagnostic {

// Candidate period sizes in frames, ascending; also the engine's allowed period sizes.
inline constexpr std::array<int, 5> SIZES{64, 128, 256, 512, 1024};
// Note counts of the "polyphony" stage, ascending.
inline constexpr std::array<int, 5> NOTE_LADDER{64, 96, 128, 192, 256};
// Note counts of the "sustain" stage, in the order they are tried.
inline constexpr std::array<int, 4> HELD_NOTE_COUNTS{256, 128, 64, 32};

struct Candidate {
    int period_size = 0;
    int notes = 0;
    std::string stage;
    bool operator==(const Candidate&) const = default;
};

// The nine candidates a run starts with: five "buffer" trials, then four "sustain" trials.
std::deque<Candidate> initial_queue();

// The "text" of the progress record written before a trial of this candidate.
std::string progress_text(const Candidate& candidate);

// Among the passed records of `trials` (a JSON array of TrialRecord), the one with the
// smallest period_size x periods, the earliest among equals; none when nothing passed.
std::optional<Json> recommend(const Json& trials);

struct TrialQueueSteps {
    std::function<void(const Candidate&)> before; // the progress record
    std::function<Json(const Candidate&)> run;    // one trial, returning its TrialRecord
    std::function<void(const Json&)> after;       // the "trial" record, once it is kept
};

// Walks the queue from initial_queue() until it is empty, appending every TrialRecord to
// `trials` (the report's "trials" array) in the order the trials ran.
void run_trial_queue(Json& trials, const TrialQueueSteps& steps);

// Adds "sustained_note_capacity" through "recommendation" (in the report's order) from
// report["trials"].
void add_capacity_summary(Json& report, int synthesis_cores);

} // namespace diagnostic
