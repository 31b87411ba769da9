#pragma once
// The headroom stage on the real library: after the trials, the engine is built again with a
// synthesizer large enough for the stage's counts (more channels, carrying copies of the eight
// parts, and built again with more voices when a count needs them), with no audio driver, and
// the counts are measured offline at HEADROOM_PERIOD_SIZE until half load is crossed.

#include "diagnostic_core/trial.h"
#include "diagnostic_records/headroom_records.h"

#include <optional>

namespace fluid_engine {
class FluidSequencerEngine;
}

namespace diagnostic {

// The buffer every check's stage renders at: the default buffer. Not the check's recommended
// one, which moves between checks of one unchanged computer (128 to 1024 here) and moves the
// figure with it (a block's share of its budget grows as the block shrinks): measured at one
// buffer, two checks' figures compare.
inline constexpr int HEADROOM_PERIOD_SIZE = 256;

// The stage's synthesizer: every channel the library allows, so that HEADROOM_PART_COPIES
// copies of the eight parts fit.
inline constexpr int HEADROOM_PART_COPIES =
    fluid_engine::MIDI_CHANNEL_LIMIT / PART_COPY_CHANNEL_STRIDE - 1;
static_assert(HEADROOM_NOTE_COUNTS.back() <= (HEADROOM_PART_COPIES + 1) * KEYS_PER_CHANNEL *
                                                 static_cast<int>(WORKLOAD_CHANNELS.size()));
static_assert(HEADROOM_NOTE_COUNTS.back() * VOICES_PER_NOTE <= fluid_engine::POLYPHONY_LIMIT);

// The voices the synthesizer is built with for a count: the trials' limit up to the counts
// that fit in it, so those counts are measured on the trials' voices, then the count's own.
int headroom_polyphony(int notes);

// The synthesizer a count is measured on: every channel, headroom_polyphony's voices, and no
// realtime synthesis threads. The stage renders on the worker's main thread, a normal one;
// the library's three helpers at realtime priority (for a user allowed it) preempt it on the
// processors they share, and which they share changes from run to run: one computer's figure
// then moved by 1.4 times between checks as root, and by 1.14 as a user without realtime.
fluid_engine::SynthSize headroom_synth_size(int notes);

// Main thread, after the trials' runner has ended (the stage replaces the engine's chain).
// None when the stage could not run or failed: a missing headroom, never a failed check.
std::optional<HeadroomRecord> run_headroom_stage(fluid_engine::FluidSequencerEngine& engine,
                                                 const TrialTimings& timings, int period_size);

} // namespace diagnostic
