#pragma once
// The synthesizer settings every engine starts with, which the trials' figures are measured
// in: the readers of a trial's frames and voices take them from here.

namespace fluid_engine {

inline constexpr int SAMPLE_RATE = 44100; // synthesis frames per second ("synth.sample-rate")
inline constexpr int VOICE_LIMIT = 4096;  // voices the synthesizer may play ("synth.polyphony")

} // namespace fluid_engine
