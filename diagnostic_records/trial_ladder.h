#pragma once
// The buffer sizes and note counts a check's trials run at: what the trial queue walks, and
// what a report's readers (the compare, the chart) lay its trials out by.

#include <algorithm>
#include <array>

namespace diagnostic {

// Candidate period sizes in frames, ascending; also the engine's allowed period sizes.
inline constexpr std::array<int, 5> SIZES{64, 128, 256, 512, 1024};
// Note counts of the "polyphony" stage, ascending.
inline constexpr std::array<int, 5> NOTE_LADDER{64, 96, 128, 192, 256};
// Note count of the "buffer" and "confirmation" trials: the final check a pass needs.
inline constexpr int BUFFER_TRIAL_NOTES = 32;
// Note counts of the "sustain" stage, in the order they are tried.
inline constexpr std::array<int, 4> HELD_NOTE_COUNTS{256, 128, 64, 32};

// Every note count a check tries with notes struck in turn, ascending: the buffer trials' count,
// then the polyphony stage's ladder.
inline constexpr std::array<int, NOTE_LADDER.size() + 1> TESTED_NOTE_COUNTS = [] {
    std::array<int, NOTE_LADDER.size() + 1> counts{BUFFER_TRIAL_NOTES};
    std::copy(NOTE_LADDER.begin(), NOTE_LADDER.end(), counts.begin() + 1);
    return counts;
}();
static_assert(BUFFER_TRIAL_NOTES < NOTE_LADDER.front());

// The capacities a report can give, ascending from 0 (nothing passed): the steps a compare counts
// a change of capacity in.
inline constexpr std::array<int, TESTED_NOTE_COUNTS.size() + 1> TESTED_CAPACITY_STEPS = [] {
    std::array<int, TESTED_NOTE_COUNTS.size() + 1> steps{0};
    std::copy(TESTED_NOTE_COUNTS.begin(), TESTED_NOTE_COUNTS.end(), steps.begin() + 1);
    return steps;
}();
inline constexpr std::array<int, HELD_NOTE_COUNTS.size() + 1> HELD_CAPACITY_STEPS = [] {
    std::array<int, HELD_NOTE_COUNTS.size() + 1> steps{0};
    std::copy(HELD_NOTE_COUNTS.rbegin(), HELD_NOTE_COUNTS.rend(), steps.begin() + 1);
    return steps;
}();

} // namespace diagnostic
