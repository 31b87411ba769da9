/*
 * Measures growing note counts until the median block reaches half its budget, then interpolates
 * the notes at exactly that load and relates them to REFERENCE_NOTES. measure_headroom does the
 * walk and passes its counts to headroom_from_counts, which needs them in ascending order.
 */
#include "diagnostic_core/headroom.h"

#include "diagnostic_records/trial_ladder.h"

#include <cmath>
#include <exception>

namespace diagnostic {

bool headroom_applies(const CalibrationReport& report) {
    return passed_check(report) && report.sustained_note_capacity == HELD_NOTE_COUNTS.front();
}

HeadroomRecord headroom_from_counts(std::vector<HeadroomCountRecord> counts) {
    HeadroomRecord record;
    record.counts = std::move(counts);
    double notes = 0.0;
    double below_notes = 0.0;
    double below_percent = 0.0;
    record.is_lower_bound = true;
    for (const HeadroomCountRecord& c : record.counts) {
        if (c.median_budget_percent >= HALF_LOAD_PERCENT) {
            record.is_lower_bound = false;
            // With 100 notes at 30 % and 200 at 70 %, the share is (50 - 30) / (70 - 30) = 0.5,
            // giving 150 notes. The divisor is above zero because the earlier count was below half
            // load and this one is not.
            const double share =
                (HALF_LOAD_PERCENT - below_percent) / (c.median_budget_percent - below_percent);
            notes = below_notes + share * (c.notes - below_notes);
            break;
        }
        below_notes = c.notes;
        below_percent = c.median_budget_percent;
        notes = c.notes;
    }
    record.notes_at_half_load = static_cast<int>(std::lround(notes));
    record.times_reference =
        round_to(static_cast<double>(record.notes_at_half_load) / REFERENCE_NOTES, 2);
    return record;
}

std::optional<HeadroomRecord>
measure_headroom(const std::function<double(int notes)>& median_percent) {
    std::vector<HeadroomCountRecord> counts;
    try {
        for (int notes : HEADROOM_NOTE_COUNTS) {
            counts.push_back({notes, median_percent(notes)});
            // The figure lies between this count and the one before: larger counts say
            // nothing more, and cost the most.
            if (counts.back().median_budget_percent >= HALF_LOAD_PERCENT) {
                break;
            }
        }
    } catch (const std::exception&) {
        // Counts already measured are dropped too, so a partial walk is not mistaken for a lower
        // bound.
        return std::nullopt;
    }
    return headroom_from_counts(std::move(counts));
}

} // namespace diagnostic
