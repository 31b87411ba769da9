#pragma once
// The record of the headroom stage: how far beyond the reference load a computer that held
// the most notes goes, measured offline after the trials. It follows the conventions of
// records.h: members listed once in a fixed order, tolerant reading.

#include "diagnostic_records/json_text.h"

#include <array>
#include <vector>

namespace diagnostic {

// The note count the headroom is measured against: the most held notes of the trials.
inline constexpr int REFERENCE_NOTES = 256;
// A block at half its budget: the load the headroom figure is read at.
inline constexpr double HALF_LOAD_PERCENT = 50.0;
inline constexpr int VOICES_PER_NOTE = 4; // the reference SoundFont's layers
// The note counts of the stage: the reference load first, the anchor of the figure, then a
// factor of about the square root of two apart up to the engine's voice limit (4096 voices).
// Multiples of the workload's eight parts.
inline constexpr std::array<int, 5> HEADROOM_NOTE_COUNTS{REFERENCE_NOTES, 360, 512, 720, 1024};

// One note count of the stage: the median of its timed blocks as a percent of a block's budget.
struct HeadroomCountRecord {
    int notes = 0;
    double median_budget_percent = 0.0;

    Json to_json() const;
    static HeadroomCountRecord from_json(const Json& json);
};

struct HeadroomRecord {
    int notes_at_half_load = 0;
    double times_reference = 0.0;            // notes_at_half_load / REFERENCE_NOTES
    std::vector<HeadroomCountRecord> counts; // in the order they were measured, ascending

    // True when no count reached half its budget: the figures are then the largest count, and
    // the computer goes further than they say ("more than").
    bool lower_bound() const;

    Json to_json() const;
    static HeadroomRecord from_json(const Json& json);
};

} // namespace diagnostic
