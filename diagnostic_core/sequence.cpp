/*
 * Drives a calibration run as a work queue whose later entries depend on earlier outcomes. The
 * starting candidates run from the front, each finished record joins the trial list, and growth
 * rules read that list to append confirmation and polyphony candidates at the back. The list is
 * thus the only memory of the run: skipping, growth and the final summary are all derived from it.
 * It must be empty when the walk starts, because the end of the buffer trials is recognised by its
 * length.
 */
#include "diagnostic_core/sequence.h"

#include "diagnostic_core/trial_stats.h"

#include <algorithm>
#include <stdexcept>

namespace diagnostic {

namespace {

// The first entry of an ascending list that is strictly greater than `value`.
template <std::size_t N> std::optional<int> next_larger(const std::array<int, N>& list, int value) {
    // Returns the first hit, so the list must be ascending; `value` itself need not be in it.
    for (int entry : list) {
        if (entry > value) {
            return entry;
        }
    }
    return std::nullopt;
}

bool held_pass_above(const std::vector<TrialRecord>& trials, int notes) {
    return std::any_of(trials.begin(), trials.end(), [&](const TrialRecord& t) {
        return t.stage == Stage::sustain && t.passed && t.test_notes > notes;
    });
}

// Buffer trials whose period size has not yet had a confirmation trial.
std::vector<TrialRecord> unconfirmed_buffer_trials(const std::vector<TrialRecord>& trials) {
    std::vector<TrialRecord> chosen;
    for (const TrialRecord& t : trials) {
        if (t.stage != Stage::buffer) {
            continue;
        }
        // A failed confirmation counts as well as a passed one, so a size that failed is not
        // picked again and the retries in grow() run out.
        const bool confirmed = std::any_of(trials.begin(), trials.end(), [&](const TrialRecord& c) {
            return c.stage == Stage::confirmation && c.period_size == t.period_size;
        });
        if (!confirmed) {
            chosen.push_back(t);
        }
    }
    return chosen;
}

// The buffer trials run first, one per size: after as many trials as sizes, the last of them
// has just run.
bool last_buffer_trial_ran(const std::vector<TrialRecord>& trials) {
    // Equality rather than >= makes this true after exactly one trial, so the first confirmation
    // is queued once and not again after each later trial.
    return trials.size() == SIZES.size();
}

bool on_the_ladder(const TrialRecord& t) {
    return t.stage == Stage::confirmation || t.stage == Stage::polyphony;
}

// Appends what the outcome of `c` calls for; `trials` must already hold its record. Polyphony
// steps raise the size or the note count and lower neither, so the walk ends with the two lists.
void grow(std::deque<Candidate>& queue, const std::vector<TrialRecord>& trials, const Candidate& c,
          bool ok) {
    if (c.stage == Stage::polyphony) {
        const auto larger_size = next_larger(SIZES, c.period_size);
        const auto more_notes = next_larger(NOTE_LADDER, c.notes);
        // The same note count gets another chance with a larger buffer; a pass instead climbs to
        // more notes at the size that just coped.
        if (!ok && larger_size) {
            queue.push_back({*larger_size, c.notes, Stage::polyphony});
        }
        if (!ok && c.period_size == SIZES.back() && more_notes) {
            queue.push_back({SIZES.back(), *more_notes, Stage::polyphony});
        }
        if (ok && more_notes) {
            queue.push_back({c.period_size, *more_notes, Stage::polyphony});
        }
    }
    if (c.stage == Stage::confirmation && ok) {
        queue.push_back({c.period_size, NOTE_LADDER.front(), Stage::polyphony});
        return;
    }
    if (last_buffer_trial_ran(trials) || (c.stage == Stage::confirmation && !ok)) {
        // The smallest passed size goes first, and each failed confirmation moves on to the next
        // smallest. With no passed size left, nothing is queued and the polyphony stage is never
        // reached.
        if (const auto best = recommend(unconfirmed_buffer_trials(trials))) {
            queue.push_back({best->period_size, BUFFER_TRIAL_NOTES, Stage::confirmation});
        }
    }
}

} // namespace

std::deque<Candidate> initial_queue() {
    std::deque<Candidate> queue;
    // Buffer trials must lead the queue, since last_buffer_trial_ran() only counts records.
    for (int size : SIZES) {
        queue.push_back({size, BUFFER_TRIAL_NOTES, Stage::buffer});
    }
    for (int notes : HELD_NOTE_COUNTS) {
        queue.push_back({SIZES.back(), notes, Stage::sustain});
    }
    return queue;
}

std::string progress_text(const Candidate& c) {
    const std::string size = std::to_string(c.period_size);
    const std::string notes = std::to_string(c.notes);
    const std::string buffers = std::to_string(PERIODS);
    switch (c.stage) {
    case Stage::buffer:
        return "Testing " + size + " samples / " + buffers + " buffers...";
    case Stage::confirmation:
        return "Confirming " + size + " samples / " + buffers + " buffers...";
    case Stage::polyphony:
        return "Testing " + notes + " simultaneous notes...";
    case Stage::sustain:
        return "Holding " + notes + " simultaneous notes under load...";
    }
    // Reached only by a value outside the enumerators; having no default case lets the compiler
    // warn when a new stage is not handled.
    throw std::invalid_argument("Unknown trial stage");
}

ProgressRecord progress_record(const Candidate& c) {
    return {progress_text(c), c.stage, c.notes};
}

std::optional<TrialRecord> recommend(const std::vector<TrialRecord>& trials) {
    const TrialRecord* best = nullptr;
    long best_frames = 0;
    for (const TrialRecord& t : trials) {
        if (!t.passed) {
            continue;
        }
        // Compares total buffering, not period size alone: 128 x 3 = 384 frames beats 256 x 2 =
        // 512.
        const long frames = static_cast<long>(t.period_size) * t.periods;
        if (best == nullptr || frames < best_frames) {
            best = &t;
            best_frames = frames;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return *best;
}

void run_trial_queue(std::vector<TrialRecord>& trials, const TrialQueueSteps& steps) {
    std::deque<Candidate> queue = initial_queue();
    while (!queue.empty()) {
        // Copied, because pop_front() destroys the element a reference would point to.
        const Candidate c = queue.front();
        queue.pop_front();
        // A held count below one that already passed is taken as covered. It leaves no record, so
        // the report can hold fewer sustain trials than were queued.
        if (c.stage == Stage::sustain && held_pass_above(trials, c.notes)) {
            continue;
        }
        steps.before(c);
        // Stored before after() and grow() are called: both work from the kept record, and grow()
        // counts it.
        trials.push_back(steps.run(c));
        steps.after(trials.back());
        grow(queue, trials, c, trials.back().passed);
    }
}

void add_capacity_summary(CalibrationReport& report, int synthesis_cores) {
    std::vector<TrialRecord> confirmations;
    int held = 0;
    int tested = 0;
    for (const TrialRecord& t : report.trials) {
        // Chosen by the record's own flag, not its stage, so the function that runs the trial has
        // to set it.
        if (t.confirmation) {
            confirmations.push_back(t);
        }
        if (!t.passed) {
            continue;
        }
        if (t.stage == Stage::sustain) {
            held = std::max(held, t.test_notes);
        }
        if (on_the_ladder(t)) {
            tested = std::max(tested, t.test_notes);
        }
    }
    std::optional<int> capacity_buffer;
    // Needs a second pass, as the highest passed note count is known only once all trials are
    // seen. If 64 notes passed at 256 and at 512, the result is 256; with no pass on the ladder it
    // stays empty.
    for (const TrialRecord& t : report.trials) {
        if (on_the_ladder(t) && t.passed && t.test_notes == tested) {
            capacity_buffer = std::min(capacity_buffer.value_or(t.period_size), t.period_size);
        }
    }
    std::optional<Recommendation> recommendation;
    if (const auto chosen = recommend(confirmations)) {
        recommendation = Recommendation{chosen->period_size, chosen->periods};
    }

    report.sustained_note_capacity = held;
    // Sustain candidates are queued only at the last size, so that is the buffer behind any held
    // count; zero means none passed.
    report.sustained_capacity_buffer = held > 0 ? std::optional<int>(SIZES.back()) : std::nullopt;
    report.synthesis_cores = synthesis_cores;
    report.engine_voice_limit = ENGINE_VOICE_LIMIT;
    report.tested_note_capacity = tested;
    report.capacity_buffer = capacity_buffer;
    // True when the top rung passed: the ladder ended before a limit was found, so the real
    // capacity may be higher.
    report.note_capacity_is_ceiling = tested == NOTE_LADDER.back();
    report.recommendation = recommendation;
}

} // namespace diagnostic
