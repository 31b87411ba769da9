#pragma once
// The record of the headroom stage: how far beyond the reference load a computer that held
// the most notes goes, measured offline after the trials. It follows the conventions of
// records.h: members listed once in a fixed order, tolerant reading.

#include "diagnostic_records/json_text.h"

#include <array>
#include <optional>
#include <vector>

namespace diagnostic {

// The note count the headroom is measured against: the most held notes of the trials.
inline constexpr int REFERENCE_NOTES = 256;
// A block at half its budget: the load the headroom figure is read at.
inline constexpr double HALF_LOAD_PERCENT = 50.0;
inline constexpr int VOICES_PER_NOTE = 4; // the reference SoundFont's layers
// The note counts of the stage: the reference load first, the anchor of the figure, then a
// factor of about the square root of two apart, multiples of the workload's eight parts, up
// to the library's voice limit (65535 voices: 16383 notes of four layers, so the last count
// is the largest multiple of eight below it). The stage stops at the first count past half
// load; only a computer that stays below it at every count ends at the last.
inline constexpr std::array<int, 13> HEADROOM_NOTE_COUNTS{
    REFERENCE_NOTES, 360, 512, 720, 1024, 1440, 2048, 2880, 4096, 5760, 8192, 11520, 16376};
// The largest count of the versions whose stage ended at the trials' voice limit: their
// reports carry no "lower_bound", and a figure there was one.
inline constexpr int EARLIER_HEADROOM_CEILING = 1024;

// One note count of the stage: the median of its timed blocks as a percent of a block's budget.
struct HeadroomCountRecord {
    int notes = 0;
    double median_budget_percent = 0.0;

    Json to_json() const;
    static HeadroomCountRecord from_json(const Json& json);
};

struct HeadroomRecord {
    int notes_at_half_load = 0;
    // "lower_bound": true when even the largest count measured stayed below half its budget,
    // so the figures are that count and the computer goes further than they say ("more
    // than"). Absent only in the reports of earlier versions.
    std::optional<bool> is_lower_bound;
    double times_reference = 0.0;            // notes_at_half_load / REFERENCE_NOTES
    std::vector<HeadroomCountRecord> counts; // in the order they were measured, ascending

    // The member, or for an earlier version's report whether its figure is that version's
    // ceiling.
    bool lower_bound() const;

    Json to_json() const;
    static HeadroomRecord from_json(const Json& json);
};

} // namespace diagnostic
