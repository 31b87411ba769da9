#pragma once
// The limits of a trial's pass rule. The trial statistics judge with them, and the verdict's
// wording names the same limits when it tells which one a failed run crossed.

#include <cstddef>

namespace diagnostic {

inline constexpr std::size_t MIN_CALLBACKS = 30;
inline constexpr std::size_t MIN_TIMED_BLOCKS = 100;
// Budget ratios (work time over the audio time it produced), strict upper limits.
inline constexpr double MAX_P99_RATIO = 0.5;
inline constexpr double MAX_WORST_RATIO = 0.85;
inline constexpr double MIN_LATE_GAP_SECONDS = 0.025;
inline constexpr double LATE_GAP_PERIODS = 2.5;

// The same limits as the percent members of a TrialRecord carry them.
inline constexpr double MAX_P99_PERCENT = MAX_P99_RATIO * 100.0;
inline constexpr double MAX_WORST_PERCENT = MAX_WORST_RATIO * 100.0;
static_assert(MAX_P99_PERCENT == 50.0 && MAX_WORST_PERCENT == 85.0);

} // namespace diagnostic
