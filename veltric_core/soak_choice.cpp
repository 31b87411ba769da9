/*
 * Takes the largest note count among the passed sustain trials at the buffer, and turns to the
 * report's own capacity only at the recommended one.
 */
#include "veltric_core/soak_choice.h"

#include <algorithm>

namespace veltric {

std::optional<int> soak_notes_held_at(const diagnostic::CalibrationReport& report, int buffer) {
    std::optional<int> notes;
    for (const diagnostic::TrialRecord& trial : report.trials) {
        if (trial.passed && trial.stage == diagnostic::Stage::sustain &&
            trial.period_size == buffer) {
            // Trials of 64 and 128 notes give 128 in either order.
            notes = std::max(notes.value_or(0), trial.test_notes);
        }
    }
    if (!notes && report.recommendation && buffer == report.recommendation->period_size &&
        report.sustained_note_capacity > 0) {
        notes = report.sustained_note_capacity;
    }
    return notes;
}

} // namespace veltric
