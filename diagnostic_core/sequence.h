#pragma once
// The calibration sequence without the engine: the trial queue with its skip and growth
// rules, `recommend`, and the capacity members of the report. The trial itself comes in as
// a function, so the whole walk can be driven by a table of outcomes.

#include "diagnostic_core/records.h"
#include "diagnostic_core/trial_ladder.h"

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace diagnostic {

struct Candidate {
    int period_size = 0;
    int notes = 0;
    Stage stage = Stage::buffer;
    bool operator==(const Candidate&) const = default;
};

// The nine candidates a run starts with: five "buffer" trials, then four "sustain" trials.
std::deque<Candidate> initial_queue();

// The "text" of the progress record written before a trial of this candidate.
std::string progress_text(const Candidate& candidate);
// The whole progress record written before a trial of this candidate.
ProgressRecord progress_record(const Candidate& candidate);

// Among the passed records of `trials`, the one with the smallest period_size x periods, the
// earliest among equals; none when nothing passed.
std::optional<TrialRecord> recommend(const std::vector<TrialRecord>& trials);

struct TrialQueueSteps {
    std::function<void(const Candidate&)> before;     // the progress record
    std::function<TrialRecord(const Candidate&)> run; // one trial
    std::function<void(const TrialRecord&)> after;    // the "trial" record, once it is kept
};

// Walks the queue from initial_queue() until it is empty, appending every TrialRecord to
// `trials` (the report's trials) in the order the trials ran.
void run_trial_queue(std::vector<TrialRecord>& trials, const TrialQueueSteps& steps);

// Sets the members from "sustained_note_capacity" through "recommendation" from the report's
// trials.
void add_capacity_summary(CalibrationReport& report, int synthesis_cores);

} // namespace diagnostic
