#include "veltric_core/look_geometry.h"

#include <algorithm>
#include <cmath>

namespace veltric {

namespace {

constexpr int MIN_WIDTH = 640;
constexpr int MIN_HEIGHT = 620;
constexpr int MARGIN = 24; // kept free around the window inside the work area
constexpr int COMPACT_BELOW = 800;

// Truncation toward zero, then the lower clamp; NaN and huge values cannot overflow the int.
int whole_at_least(double value, int minimum) {
    if (!(value >= minimum)) {
        return minimum;
    }
    return value >= 1e9 ? 1000000000 : static_cast<int>(std::trunc(value));
}

} // namespace

FittedSize fitted_window_size(double available_width, double available_height, int preferred_width,
                              int preferred_height) {
    const int width = whole_at_least(available_width, MIN_WIDTH);
    const int height = whole_at_least(available_height, MIN_HEIGHT);
    return {std::min(preferred_width, std::max(MIN_WIDTH, width - MARGIN)),
            std::min(preferred_height, std::max(MIN_HEIGHT, height - MARGIN)),
            height < COMPACT_BELOW};
}

} // namespace veltric
