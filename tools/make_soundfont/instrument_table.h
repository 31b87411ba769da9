#pragma once
// The musical content of the reference SoundFont: the eight presets the calibration
// workload selects, their timbres and envelopes, and the drum kit's sounds.

#include <array>
#include <span>

namespace soundfont {

// Every note-on of every preset starts exactly this many voices: one instrument zone per
// layer covers each key, and the calibration counts on 4 x notes voices.
inline constexpr int LAYERS = 4;

// Pitched presets have a sample every ROOT_STEP semitones.
inline constexpr int ROOT_STEP = 4;

// Sound families: each has its own harmonic spectra and amplitude shape in the samples.
enum class Timbre { piano, organ, guitar, bass, strings, brass, pad };

// Volume envelope of a zone, in seconds and decibels of attenuation at sustain.
struct Envelope {
    double attack_s;
    double hold_s;
    double decay_s;
    double sustain_db;
    // Kept at 0.2 s or less: the workload re-strikes 0.29 s after All Sound Off, and the
    // releasing generation must be gone by then to stay far below the voice limit.
    double release_s;
};

struct PitchedPreset {
    const char* name;       // General MIDI name, at most 20 characters
    const char* short_name; // stem of instrument and sample names
    int program;            // bank 0
    Timbre timbre;
    int lowest_root;  // root key of the lowest sample
    int highest_root; // the highest sample's root is the last step not above this
    Envelope envelope;
    double filter_hz;  // initial low-pass cutoff; 0 leaves the filter open
    int vibrato_cents; // vibrato LFO depth
    int sample_weight; // share of the spare sample budget per sample
};

// A drum sound: a pitched body (a sine gliding from start_hz to end_hz) and a noise part,
// each with its own decay. Decays are fractions of the sample's length, so a longer sample
// (larger SoundFont) rings longer instead of ending in silence.
struct DrumSound {
    int key;
    const char* short_name;
    double start_hz;
    double end_hz;
    double glide; // fraction of the length over which the pitch glides
    double tone_level;
    double tone_decay; // fraction of the length to fall by 1/e
    double noise_level;
    double noise_decay;
    double brightness; // 0: dark (low-passed) noise, 1: bright (high-passed) noise
    int pan;           // stereo place in 0.1 % units (-500 left .. 500 right)
    int weight;        // share of the spare sample budget per sample
};

inline constexpr int DRUM_BANK = 128;
inline constexpr int DRUM_PROGRAM = 0;
inline constexpr const char* DRUM_PRESET_NAME = "Standard";
inline constexpr Envelope DRUM_ENVELOPE{0.0, 0.0, 0.0, 0.0, 0.1};
inline constexpr int DRUM_FIRST_KEY = 35;
inline constexpr int DRUM_LAST_KEY = 81;

std::span<const PitchedPreset> pitched_presets();
// One sound per key from DRUM_FIRST_KEY to DRUM_LAST_KEY, in key order.
std::span<const DrumSound> drum_sounds();

// Amplitude of harmonic `harmonic` (1 = fundamental) of a timbre: the bright spectrum at the
// start of a note (attack) or the steady one of the loop (sustain).
double harmonic_amplitude(Timbre timbre, bool attack, int harmonic);

} // namespace soundfont
