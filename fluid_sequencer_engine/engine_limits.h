#pragma once
// The synthesizer settings every engine starts with, which the trials' figures are measured
// in: the readers of a trial's frames and voices take them from here.

namespace fluid_engine {

inline constexpr int SAMPLE_RATE = 44100; // synthesis frames per second ("synth.sample-rate")
inline constexpr int VOICE_LIMIT = 4096;  // voices the synthesizer may play ("synth.polyphony")

// The library's own ranges (fluid_synth.c registers "synth.midi-channels" as 16..256 and
// "synth.polyphony" as 1..65535): what a synthesizer larger than the trials' may ask for.
inline constexpr int DEFAULT_MIDI_CHANNELS = 16;
inline constexpr int MIDI_CHANNEL_LIMIT = 256;
inline constexpr int POLYPHONY_LIMIT = 65535;

// The size of the synthesizer an engine builds. The trials play on the default, which leaves
// the library's channel count and thread priority as they are; the headroom stage asks for
// more of both, with its threads as the rendering thread.
struct SynthSize {
    int midi_channels = DEFAULT_MIDI_CHANNELS;
    int polyphony = VOICE_LIMIT;
    // The library's extra synthesis threads get its realtime priority ("audio.realtime-prio",
    // 60) where the user may have it. False sets 0: normal threads, for a synthesizer rendered
    // only offline, by a normal thread, which realtime helpers on its processors would preempt.
    bool realtime_threads = true;
};

} // namespace fluid_engine
