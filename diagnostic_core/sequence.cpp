#include "diagnostic_core/sequence.h"

#include "diagnostic_core/trial_stats.h"

#include <algorithm>
#include <stdexcept>

namespace diagnostic {

namespace {

// The first entry of an ascending list that is strictly greater than `value`.
template <std::size_t N> std::optional<int> next_larger(const std::array<int, N>& list, int value) {
    for (int entry : list) {
        if (entry > value) {
            return entry;
        }
    }
    return std::nullopt;
}

bool passed(const Json& trial) {
    return trial.at("passed").get<bool>();
}

bool held_pass_above(const Json& trials, int notes) {
    return std::any_of(trials.begin(), trials.end(), [&](const Json& t) {
        return t.at("stage") == "sustain" && passed(t) && t.at("test_notes").get<int>() > notes;
    });
}

// Buffer trials whose period size has not yet had a confirmation trial.
Json unconfirmed_buffer_trials(const Json& trials) {
    Json chosen = Json::array();
    for (const Json& t : trials) {
        if (t.at("stage") != "buffer") {
            continue;
        }
        const int size = t.at("period_size").get<int>();
        const bool confirmed = std::any_of(trials.begin(), trials.end(), [&](const Json& c) {
            return c.at("stage") == "confirmation" && c.at("period_size").get<int>() == size;
        });
        if (!confirmed) {
            chosen.push_back(t);
        }
    }
    return chosen;
}

void grow(std::deque<Candidate>& queue, const Json& trials, const Candidate& c, bool ok) {
    if (c.stage == "polyphony") {
        const auto larger_size = next_larger(SIZES, c.period_size);
        const auto more_notes = next_larger(NOTE_LADDER, c.notes);
        if (!ok && larger_size) {
            queue.push_back({*larger_size, c.notes, "polyphony"});
        }
        if (!ok && c.period_size == SIZES.back() && more_notes) {
            queue.push_back({SIZES.back(), *more_notes, "polyphony"});
        }
        if (ok && more_notes) {
            queue.push_back({c.period_size, *more_notes, "polyphony"});
        }
    }
    if (c.stage == "confirmation" && ok) {
        queue.push_back({c.period_size, NOTE_LADDER.front(), "polyphony"});
        return;
    }
    if (trials.size() == SIZES.size() || (c.stage == "confirmation" && !ok)) {
        if (const auto best = recommend(unconfirmed_buffer_trials(trials))) {
            queue.push_back({best->at("period_size").get<int>(), 32, "confirmation"});
        }
    }
}

} // namespace

std::deque<Candidate> initial_queue() {
    std::deque<Candidate> queue;
    for (int size : SIZES) {
        queue.push_back({size, 32, "buffer"});
    }
    for (int notes : HELD_NOTE_COUNTS) {
        queue.push_back({SIZES.back(), notes, "sustain"});
    }
    return queue;
}

std::string progress_text(const Candidate& c) {
    const std::string size = std::to_string(c.period_size);
    const std::string notes = std::to_string(c.notes);
    if (c.stage == "buffer") {
        return "Testing " + size + " samples / 4 buffers...";
    }
    if (c.stage == "confirmation") {
        return "Confirming " + size + " samples / 4 buffers...";
    }
    if (c.stage == "polyphony") {
        return "Testing " + notes + " simultaneous notes...";
    }
    if (c.stage == "sustain") {
        return "Holding " + notes + " simultaneous notes under load...";
    }
    throw std::invalid_argument("Unknown trial stage: " + c.stage);
}

std::optional<Json> recommend(const Json& trials) {
    const Json* best = nullptr;
    long best_frames = 0;
    for (const Json& t : trials) {
        if (!passed(t)) {
            continue;
        }
        const long frames = t.at("period_size").get<long>() * t.at("periods").get<long>();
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

void run_trial_queue(Json& trials, const TrialQueueSteps& steps) {
    std::deque<Candidate> queue = initial_queue();
    while (!queue.empty()) {
        const Candidate c = queue.front();
        queue.pop_front();
        if (c.stage == "sustain" && held_pass_above(trials, c.notes)) {
            continue;
        }
        steps.before(c);
        Json record = steps.run(c);
        const bool ok = passed(record);
        trials.push_back(std::move(record));
        steps.after(trials.back());
        grow(queue, trials, c, ok);
    }
}

void add_capacity_summary(Json& report, int synthesis_cores) {
    const Json& trials = report.at("trials");
    Json confirmations = Json::array();
    int held = 0;
    int tested = 0;
    for (const Json& t : trials) {
        if (t.at("confirmation").get<bool>()) {
            confirmations.push_back(t);
        }
        if (!passed(t)) {
            continue;
        }
        const int notes = t.at("test_notes").get<int>();
        if (t.at("stage") == "sustain") {
            held = std::max(held, notes);
        }
        if (t.at("stage") == "confirmation" || t.at("stage") == "polyphony") {
            tested = std::max(tested, notes);
        }
    }
    Json capacity_buffer = nullptr;
    for (const Json& t : trials) {
        const bool ladder = t.at("stage") == "confirmation" || t.at("stage") == "polyphony";
        if (ladder && passed(t) && t.at("test_notes").get<int>() == tested) {
            const int size = t.at("period_size").get<int>();
            if (capacity_buffer.is_null() || size < capacity_buffer.get<int>()) {
                capacity_buffer = size;
            }
        }
    }
    Json recommendation = nullptr;
    if (const auto chosen = recommend(confirmations)) {
        recommendation = Json::object();
        recommendation["period_size"] = chosen->at("period_size");
        recommendation["periods"] = chosen->at("periods");
    }

    report["sustained_note_capacity"] = held;
    report["sustained_capacity_buffer"] = held > 0 ? Json(SIZES.back()) : Json(nullptr);
    report["synthesis_cores"] = synthesis_cores;
    report["engine_voice_limit"] = ENGINE_VOICE_LIMIT;
    report["tested_note_capacity"] = tested;
    report["capacity_buffer"] = std::move(capacity_buffer);
    report["note_capacity_is_ceiling"] = tested == NOTE_LADDER.back();
    report["recommendation"] = std::move(recommendation);
}

} // namespace diagnostic
