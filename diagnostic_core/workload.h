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

// Chords of more notes than the eight parts have keys (the headroom stage's) go on to copies of
// the parts: the same presets and sends, each copy 16 channels above the one before, so a
// part's channel number within its block of 16 stays its own (9 the drums).
inline constexpr int PART_COPY_CHANNEL_STRIDE = 16;
inline constexpr int KEYS_PER_CHANNEL = 128;

inline constexpr int NOTE_VELOCITY = 96;
// A scheduled chord falls this far after the instant it was built.
inline constexpr double CHORD_LEAD_SECONDS = 0.025;

// The note-on lines of one chord: notes / 8 per part, pitched channels every other semitone
// from 36 shifted by `phase` (beyond 127, the keys between and then those below), the drum
// channel consecutive keys from 36. A part's notes beyond its 128 keys go on to its copies,
// 128 to a copy, in the same order: a chord of up to 1024 notes plays on the eight parts
// alone, and one of N notes needs N / 1024 copies (rounded up) beyond them.
std::vector<std::string> chord_lines(int notes, int phase);

// Drives the workload on a running engine. Every call runs on the worker's main thread, also
// while a live driver's thread renders: strike (scheduled) and release then take the
// sequencer's lock, which the render takes too to play what is due, so the audio callback
// may wait on them (see TrialRunner).
class Workload {
public:
    // `copies` counts the eight parts' copies beyond the parts themselves; the engine's
    // synthesizer must have (copies + 1) * PART_COPY_CHANNEL_STRIDE channels.
    explicit Workload(fluid_engine::FluidSequencerEngine& engine, int copies = 0)
        : engine_(engine), copies_(copies) {}

    // Main thread. Gain, reverb and chorus, then program and effect sends for each channel of
    // the parts and their copies. Once a run.
    void set_up();
    // Main thread. One chord, at once or through the sequencer CHORD_LEAD_SECONDS from now
    // (one fluid_sequencer_send_at a note, each under the sequencer's lock).
    void strike(int notes, int phase, bool scheduled = false);
    // Main thread. Drops everything scheduled (fluid_sequencer_remove_events, under the
    // sequencer's lock) and silences the eight channels and their copies at once.
    void release();

private:
    fluid_engine::FluidSequencerEngine& engine_;
    int copies_;
};

} // namespace diagnostic
