#pragma once
// The limits of a trial's pass rule. The trial statistics judge with them, and the verdict's
// wording names the same limits when it tells which one a failed run crossed.

#include <cstddef>

namespace diagnostic {

inline constexpr std::size_t MIN_CALLBACKS = 30;
inline constexpr std::size_t MIN_TIMED_BLOCKS = 100;
// Budget ratios (work time over the audio time it produced), strict upper limits. A block
// typically rendered in half its time leaves the other half to the rest of the computer and to
// what the check does not play (effects, a sequencer, a larger song): the margin a pass promises.
inline constexpr double MAX_P99_RATIO = 0.5;
// The worst block or callback may come closer, but not to the period itself: the driver, its
// wake-up and the copy to the device run in the same period, and 15 % of it is left for them.
inline constexpr double MAX_WORST_RATIO = 0.85;
static_assert(MAX_P99_RATIO < MAX_WORST_RATIO && MAX_WORST_RATIO < 1.0);

// A callback gap (start to start) longer than this many of the previous callback's periods
// counts as late. Every live driver queues PERIODS periods: while one plays, a gap of up to
// about 3 periods is refilled in time; 2.5 flags a gap once it has eaten more than half of that
// margin, before a dropout is heard.
inline constexpr double LATE_GAP_PERIODS = 2.5;
inline constexpr int PERIODS = 4; // periods of every live driver
static_assert(LATE_GAP_PERIODS < PERIODS - 1);
// Small periods get a floor: 2.5 periods of 10 ms (441 frames at 44.1 kHz), the coarsest
// scheduler tick a wake-up waits for (HZ = 100), below which scheduling jitter alone would
// count as late. Above 441 frames the periods rule.
inline constexpr double MIN_LATE_GAP_SECONDS = 0.025; // LATE_GAP_PERIODS x 0.010 s

// The same limits as the percent members of a TrialRecord carry them.
inline constexpr double MAX_P99_PERCENT = MAX_P99_RATIO * 100.0;
inline constexpr double MAX_WORST_PERCENT = MAX_WORST_RATIO * 100.0;
static_assert(MAX_P99_PERCENT == 50.0 && MAX_WORST_PERCENT == 85.0);

} // namespace diagnostic
