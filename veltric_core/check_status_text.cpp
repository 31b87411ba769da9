/*
 * Joins a check's progress text, its count of finished trials and its running time into one status
 * line.
 */
#include "veltric_core/check_status_text.h"

#include "base/number_text.h"

#include <algorithm>
#include <cmath>

namespace veltric {

std::string status_text(const std::string& progress, int trials_done, double elapsed_seconds) {
    // A negative time counts as 0; 82.6 s rounds to 83 and reads 1:23.
    const std::string elapsed = base::clock_text(std::llround(std::max(0.0, elapsed_seconds)));
    return progress + " \u00b7 " + std::to_string(trials_done) +
           (trials_done == 1 ? " trial" : " trials") + " done \u00b7 " + elapsed +
           " of about 2\u20133 min";
}

} // namespace veltric
