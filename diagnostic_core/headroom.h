#pragma once
// The headroom stage after the trials: the trials' workload offline at note counts beyond the
// reference load, at one buffer for every check, and the two figures read from it. The measuring
// comes in as a function, so the walk and the figures can be driven by a table of medians.

#include "diagnostic_core/trial_stats.h"
#include "diagnostic_records/records.h"

#include <functional>
#include <optional>

namespace diagnostic {

// True when the stage runs: the check passed with the most held notes. Any other computer's
// limits are already inside the trials.
bool headroom_applies(const CalibrationReport& report);

// The figures from the counts measured, ascending: the notes at which the median block takes
// HALF_LOAD_PERCENT of its budget, linear between the two counts around it. Below the first
// count, from no notes at no load; above the last, the last count (a lower bound, said so).
HeadroomRecord headroom_from_counts(std::vector<HeadroomCountRecord> counts);

// Measures HEADROOM_NOTE_COUNTS in turn with `median_percent` (a count's median block in
// percent of its budget) and stops after the first at or past half its budget. The median, not the
// worst block the pass rule judges: one block delayed by another program moves the worst block of a
// count by a multiple, and a figure meant for comparing two checks would move with it.
// None when `median_percent` throws: a fault in the stage is missing headroom, never a failed
// check, whose trials and verdict are complete.
std::optional<HeadroomRecord>
measure_headroom(const std::function<double(int notes)>& median_percent);

} // namespace diagnostic
