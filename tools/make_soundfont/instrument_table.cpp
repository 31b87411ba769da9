/*
 * Holds the fixed tables of pitched presets and drum sounds and computes the strength of each
 * harmonic for a timbre. The synthesis code picks a table row by a sample's source number, then
 * asks for harmonics one at a time to build an attack and a steady spectrum. The zone writer reads
 * the same rows for envelopes, filter, vibrato and pan, so a changed row affects both the samples
 * and the way they are played.
 */
#include "instrument_table.h"

#include <cmath>

namespace soundfont {

namespace {

// Other code refers to a preset by its position here, so the order of rows matters. Roots climb by
// ROOT_STEP from the first number: 21 to 108 in steps of 4 ends at 105, because 109 would pass the
// limit. The first name uses all 20 characters allowed.
constexpr std::array<PitchedPreset, 7> PITCHED{{
    // name, short, program, timbre, roots, envelope (attack, hold, decay, sustain dB,
    // release), filter, vibrato, weight
    {"Acoustic Grand Piano",
     "Piano",
     0,
     Timbre::piano,
     21,
     108,
     {0.001, 0.0, 6.0, 12.0, 0.15},
     0.0,
     0,
     12},
    {"Drawbar Organ", "Organ", 16, Timbre::organ, 24, 96, {0.005, 0.0, 0.5, 0.0, 0.05}, 0.0, 0, 6},
    // General MIDI's "Acoustic Guitar (nylon)" and "Electric Bass (finger)" are longer than
    // the 20 characters a SoundFont preset name holds.
    {"Ac. Guitar (nylon)",
     "Nylon",
     24,
     Timbre::guitar,
     40,
     88,
     {0.001, 0.0, 3.0, 18.0, 0.15},
     0.0,
     0,
     10},
    {"El. Bass (finger)",
     "Bass",
     33,
     Timbre::bass,
     24,
     64,
     {0.002, 0.0, 2.5, 10.0, 0.1},
     4000.0,
     0,
     8},
    {"String Ensemble 1",
     "Strings",
     48,
     Timbre::strings,
     28,
     100,
     {0.08, 0.0, 1.0, 2.0, 0.2},
     9000.0,
     8,
     10},
    {"Brass Section",
     "Brass",
     61,
     Timbre::brass,
     34,
     82,
     {0.03, 0.0, 0.6, 4.0, 0.12},
     7000.0,
     0,
     8},
    {"Pad 2 (warm)", "WarmPad", 89, Timbre::pad, 36, 96, {0.25, 0.0, 1.5, 3.0, 0.2}, 6000.0, 5, 10},
}};

// key, name, start Hz, end Hz, glide, tone level, tone decay, noise level, noise decay,
// brightness, pan, weight
constexpr std::array<DrumSound, DRUM_LAST_KEY - DRUM_FIRST_KEY + 1> DRUMS{{
    {35, "Kick2", 110, 45, 0.08, 1.0, 0.25, 0.15, 0.03, 0.2, 0, 6},
    {36, "Kick1", 130, 50, 0.06, 1.0, 0.2, 0.2, 0.03, 0.3, 0, 6},
    {37, "SideStk", 1200, 900, 0.02, 0.6, 0.04, 0.6, 0.03, 0.7, -50, 2},
    {38, "Snare1", 220, 180, 0.05, 0.6, 0.1, 0.8, 0.2, 0.6, -80, 5},
    {39, "Clap", 1000, 1000, 0.0, 0.1, 0.05, 1.0, 0.15, 0.7, 60, 4},
    {40, "Snare2", 250, 200, 0.05, 0.5, 0.08, 0.9, 0.15, 0.8, -80, 5},
    {41, "TomFlrL", 90, 70, 0.1, 1.0, 0.3, 0.2, 0.05, 0.3, -250, 6},
    {42, "HatClsd", 7000, 7000, 0.0, 0.05, 0.05, 1.0, 0.08, 1.0, 150, 2},
    {43, "TomFlrH", 110, 85, 0.1, 1.0, 0.3, 0.2, 0.05, 0.3, -170, 6},
    {44, "HatPedl", 7000, 7000, 0.0, 0.05, 0.05, 0.9, 0.12, 1.0, 150, 2},
    {45, "TomLow", 135, 105, 0.1, 1.0, 0.3, 0.2, 0.05, 0.3, -90, 6},
    {46, "HatOpen", 7000, 7000, 0.0, 0.05, 0.1, 1.0, 0.35, 1.0, 150, 6},
    {47, "TomLMid", 160, 125, 0.1, 1.0, 0.3, 0.2, 0.05, 0.3, 0, 6},
    {48, "TomHMid", 190, 150, 0.1, 1.0, 0.3, 0.2, 0.05, 0.3, 90, 6},
    {49, "Crash1", 5000, 5000, 0.0, 0.1, 0.2, 1.0, 0.35, 0.9, -200, 12},
    {50, "TomHigh", 225, 180, 0.1, 1.0, 0.3, 0.2, 0.05, 0.3, 170, 6},
    {51, "Ride1", 4000, 4000, 0.0, 0.25, 0.4, 0.6, 0.4, 0.9, 200, 10},
    {52, "China", 3500, 3500, 0.0, 0.2, 0.3, 1.0, 0.3, 0.8, -220, 10},
    {53, "RideBell", 2500, 2500, 0.0, 0.8, 0.35, 0.3, 0.2, 0.9, 200, 8},
    {54, "Tamb", 6000, 6000, 0.0, 0.1, 0.1, 0.9, 0.2, 1.0, 120, 4},
    {55, "Splash", 5500, 5500, 0.0, 0.1, 0.15, 1.0, 0.25, 0.9, -150, 6},
    {56, "Cowbell", 560, 560, 0.0, 0.9, 0.2, 0.1, 0.05, 0.5, 100, 4},
    {57, "Crash2", 4500, 4500, 0.0, 0.1, 0.2, 1.0, 0.35, 0.9, 220, 12},
    {58, "Vibslap", 3000, 3000, 0.0, 0.3, 0.4, 0.8, 0.5, 0.6, -100, 6},
    {59, "Ride2", 3800, 3800, 0.0, 0.25, 0.4, 0.6, 0.4, 0.9, 250, 10},
    {60, "BongoH", 400, 380, 0.05, 0.9, 0.2, 0.2, 0.03, 0.5, 150, 3},
    {61, "BongoL", 300, 285, 0.05, 0.9, 0.2, 0.2, 0.03, 0.5, 120, 3},
    {62, "CongaMH", 330, 320, 0.05, 0.9, 0.1, 0.3, 0.03, 0.5, -120, 3},
    {63, "CongaOH", 260, 250, 0.05, 0.9, 0.25, 0.2, 0.03, 0.5, -150, 3},
    {64, "CongaL", 200, 190, 0.05, 0.9, 0.25, 0.2, 0.03, 0.5, -180, 3},
    {65, "TimbH", 500, 480, 0.03, 0.8, 0.2, 0.4, 0.1, 0.7, 200, 4},
    {66, "TimbL", 380, 365, 0.03, 0.8, 0.2, 0.4, 0.1, 0.7, 170, 4},
    {67, "AgogoH", 900, 900, 0.0, 0.9, 0.3, 0.05, 0.02, 0.5, -200, 4},
    {68, "AgogoL", 650, 650, 0.0, 0.9, 0.3, 0.05, 0.02, 0.5, -170, 4},
    {69, "Cabasa", 8000, 8000, 0.0, 0.0, 0.1, 0.8, 0.15, 1.0, 250, 3},
    {70, "Maracas", 8000, 8000, 0.0, 0.0, 0.1, 0.8, 0.1, 1.0, -250, 2},
    {71, "WhistlS", 2500, 2500, 0.0, 0.9, 0.3, 0.1, 0.3, 0.5, 0, 3},
    {72, "WhistlL", 2300, 2300, 0.0, 0.9, 0.7, 0.1, 0.7, 0.5, 0, 6},
    {73, "GuiroS", 1500, 1500, 0.0, 0.2, 0.2, 0.8, 0.2, 0.5, 180, 3},
    {74, "GuiroL", 1500, 1500, 0.0, 0.2, 0.5, 0.8, 0.5, 0.5, 180, 6},
    {75, "Claves", 2500, 2500, 0.0, 1.0, 0.08, 0.05, 0.02, 0.5, 150, 2},
    {76, "WoodBlkH", 1800, 1800, 0.0, 1.0, 0.06, 0.1, 0.02, 0.6, -100, 2},
    {77, "WoodBlkL", 1300, 1300, 0.0, 1.0, 0.06, 0.1, 0.02, 0.6, -80, 2},
    {78, "CuicaM", 600, 500, 0.3, 0.8, 0.1, 0.2, 0.05, 0.4, -150, 3},
    {79, "CuicaO", 400, 700, 0.6, 0.8, 0.3, 0.2, 0.1, 0.4, -150, 5},
    {80, "TriMute", 4500, 4500, 0.0, 0.9, 0.1, 0.05, 0.02, 0.9, 250, 3},
    {81, "TriOpen", 4500, 4500, 0.0, 0.9, 0.6, 0.05, 0.02, 0.9, 250, 8},
}};

} // namespace

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const PitchedPreset> pitched_presets() {
    return PITCHED;
}

// Rows are found by position, so key 38 must stand at index 38 - 35 = 3. The array size refuses
// surplus rows at compile time, but a missing one would leave a zeroed row at the end.
std::span<const DrumSound> drum_sounds() {
    return DRUMS;
}

// Harmonics count from 1; zero would divide by zero in several branches. The results are not
// normalised: spectrum_table scales each finished table to a peak of 1. It adds the loop noise
// before that, so the overall size of a steady spectrum decides how strong the noise is beside it.
double harmonic_amplitude(Timbre timbre, bool attack, int harmonic) {
    const double h = harmonic;
    const double pi = std::acos(-1.0);
    switch (timbre) {
    // Harmonic 4 starts at about 0.22 and settles at 1/16, about 0.06, while the fundamental is 1
    // in both spectra.
    case Timbre::piano:
        // A struck string: bright at the hammer, the upper partials die first.
        return attack ? 1.0 / std::pow(h, 1.1) : 1.0 / (h * h);
    case Timbre::organ: {
        // Drawbars 16' 8' 5 1/3' 4' 2 2/3' 2' pulled out at 8 8 6 5 0 4 over the 8' pitch.
        switch (harmonic) {
        case 1:
            return 1.0;
        case 2:
            return 0.8;
        case 3:
            return 0.6;
        case 4:
            return 0.5;
        case 6:
            return 0.3;
        case 8:
            return 0.25;
        default:
            // Harmonic 5, for example, gives 0.03 in the attack and nothing in the loop. A zero
            // lets spectrum_table skip the partial altogether.
            return attack && harmonic < 16 ? 0.03 : 0.0; // key click partials
        }
    }
    case Timbre::guitar: {
        // Plucked at a fifth of the string's length.
        const double pluck = std::abs(std::sin(pi * h / 5.0)) + 0.05;
        // Harmonics 5, 10 and so on have a node at the plucking point, so their sine is zero and
        // only the added 0.05 keeps them faintly present: harmonic 5 starts at 0.05 / 5 = 0.01.
        return attack ? pluck / h : pluck / std::pow(h, 1.8);
    }
    case Timbre::bass:
        // Nothing above harmonic 16 is kept. Below that the steady spectrum falls faster: harmonic
        // 2 goes from about 0.38 to 0.19.
        return harmonic > 16 ? 0.0 : (attack ? 1.0 / std::pow(h, 1.4) : 1.0 / std::pow(h, 2.4));
    case Timbre::strings:
        // Bowed: sawtooth-like, a little darker once the bow settles.
        return attack ? 1.0 / h : 1.0 / std::pow(h, 1.25);
    // The attack curve peaks at harmonic 0.8 x 5 = 4. The steady one peaks at 2.5, so harmonics 2
    // and 3 come out almost equal, near 0.90.
    case Timbre::brass:
        // Formant around the third to fifth partial, brighter while the lips open.
        return attack ? std::pow(h, 0.8) * std::exp(-h / 5.0) : h * std::exp(-h / 2.5);
    // Halving the even partials brings steady harmonic 2 down to 0.125, close to the 0.111 of
    // harmonic 3.
    case Timbre::pad:
        // Soft, odd partials a little stronger.
        return (harmonic % 2 == 1 ? 1.0 : 0.5) / (h * h) * (attack ? 1.2 : 1.0);
    }
    // Reached only by a value outside the enumeration, since every case above returns.
    return 0.0;
}

} // namespace soundfont
