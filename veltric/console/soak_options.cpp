/*
 * Words a played length in seconds, minutes or hours, dropping the remainder below the unit shown.
 */
#include "veltric/console/soak_options.h"

#include <cmath>

namespace veltric {

std::string soak_length_text(double seconds) {
    // Whole seconds played, as the status line counts them.
    const auto total = static_cast<long long>(std::floor(seconds + 1e-6));
    if (total < 120) {
        return std::to_string(total) + " s";
    }
    const long long hours = total / 3600;
    // 7290 s leaves 90 after 2 h, so 1 min; the last 30 s are dropped.
    const long long minutes = total % 3600 / 60;
    if (hours == 0) {
        return std::to_string(minutes) + " min";
    }
    return std::to_string(hours) + " h" +
           (minutes > 0 ? " " + std::to_string(minutes) + " min" : "");
}

} // namespace veltric
