/*
 * Words a report's measured headroom as one line, or as an empty string when there is none.
 */
#include "veltric_core/headroom_text.h"

namespace veltric {

std::string headroom_line(const diagnostic::CalibrationReport& report) {
    const diagnostic::HeadroomRecord* headroom = report.measured_headroom();
    if (headroom == nullptr) {
        return {};
    }
    // Also used before the note count, where an empty bound leaves the bare number; only the first
    // figure then says "about".
    const std::string bound = headroom->lower_bound() ? "more than " : "";
    return "Headroom: " + (bound.empty() ? std::string("about ") : bound) +
           diagnostic::format_fixed(headroom->times_reference, 1) + " times the reference load (" +
           bound + std::to_string(headroom->notes_at_half_load) + " notes at half load)";
}

} // namespace veltric
