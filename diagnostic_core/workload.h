#pragma once
// The synthetic workload every trial plays: eight MIDI parts with reverb and chorus, and
// chords of the trial's note count spread evenly over them.

#include <array>
#include <string>
#include <vector>

namespace fluid_engine {
class FluidSequencerEngine;
}

namespace diagnostic {

struct WorkloadChannel {
    int channel;
    int bank;
    int program;
};

// Every loop over the channels runs in this order.
inline constexpr std::array<WorkloadChannel, 8> WORKLOAD_CHANNELS{{
    {0, 0, 0},   // acoustic grand piano
    {1, 0, 48},  // string ensemble
    {2, 0, 16},  // drawbar organ
    {3, 0, 89},  // warm pad
    {8, 0, 33},  // fingered electric bass
    {9, 128, 0}, // standard drum kit
    {11, 0, 24}, // nylon-string guitar
    {12, 0, 61}, // brass section
}};

inline constexpr int NOTE_VELOCITY = 96;
// A scheduled chord falls this far after the instant it was built.
inline constexpr double CHORD_LEAD_SECONDS = 0.025;

// The note-on lines of one chord: notes / 8 per channel, pitched channels every other
// semitone from 36 shifted by `phase` (beyond 127, the keys between and then those below),
// the drum channel consecutive keys from 36.
std::vector<std::string> chord_lines(int notes, int phase);

// Drives the workload on a running engine. Every call runs on the worker's main thread, also
// while a live driver's thread renders: strike (scheduled) and release then take the
// sequencer's lock, which the render takes too to play what is due, so the audio callback
// may wait on them (see TrialRunner).
class Workload {
public:
    explicit Workload(fluid_engine::FluidSequencerEngine& engine) : engine_(engine) {}

    // Main thread. Gain, reverb and chorus, then program and effect sends for each channel.
    // Once a run.
    void set_up();
    // Main thread. One chord, at once or through the sequencer CHORD_LEAD_SECONDS from now
    // (one fluid_sequencer_send_at a note, each under the sequencer's lock).
    void strike(int notes, int phase, bool scheduled = false);
    // Main thread. Drops everything scheduled (fluid_sequencer_remove_events, under the
    // sequencer's lock) and silences all eight channels at once.
    void release();

private:
    fluid_engine::FluidSequencerEngine& engine_;
};

} // namespace diagnostic
