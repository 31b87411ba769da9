#pragma once
// The buffer sizes and note counts a check's trials run at: what the trial queue walks, and
// what a report's readers (the compare, the chart) lay its trials out by.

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

} // namespace diagnostic
