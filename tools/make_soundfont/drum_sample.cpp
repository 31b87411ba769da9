// Drum samples: one-shot sounds made of a sine body whose pitch glides (kick, toms, bells,
// whistles) and a filtered noise part (snares, hats, cymbals, shakers), each decaying on
// its own. Decay times are fractions of the sample's length, so larger SoundFonts get
// longer, fuller drums rather than longer silence.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "sample_synthesis.h"

namespace soundfont {

namespace {

constexpr int SINE_SIZE = 4096;
constexpr double PEAK_LEVEL = 0.8 * 32767.0;
// A short fade at both ends keeps the one-shot free of clicks.
constexpr std::uint32_t FADE_IN = 8;
constexpr std::uint32_t FADE_OUT = 64;

const std::array<float, SINE_SIZE + 1>& sine_table() {
    static const std::array<float, SINE_SIZE + 1> table = [] {
        std::array<float, SINE_SIZE + 1> values{};
        const double pi = std::acos(-1.0);
        for (int i = 0; i <= SINE_SIZE; ++i) {
            values[static_cast<std::size_t>(i)] =
                static_cast<float>(std::sin(2.0 * pi * i / SINE_SIZE));
        }
        return values;
    }();
    return table;
}

// Multiplier per point that makes a level fall by 1/e over `fraction` of `length` points.
double decay_ratio(double fraction, std::uint32_t length) {
    return std::exp(-1.0 / std::max(1.0, fraction * length));
}

} // namespace

void synthesize_drum(const SampleSlot& slot, std::span<std::int16_t> out) {
    const DrumSound& drum = drum_sounds()[static_cast<std::size_t>(slot.source)];
    const std::uint32_t length = slot.length;
    const auto& sine = sine_table();
    // Layers differ a little in tuning and in their noise.
    const double detune = 1.0 + 0.012 * (slot.layer - 1.5);
    const double start_hz = drum.start_hz * detune;
    const double end_hz = drum.end_hz * detune;
    const double glide_ratio = drum.glide > 0.0 ? decay_ratio(drum.glide, length) : 0.0;
    const double tone_ratio = decay_ratio(drum.tone_decay, length);
    const double noise_ratio = decay_ratio(drum.noise_decay, length);
    // One-pole low-pass around 1 kHz for dark noise; the bright part is its complement.
    const float smoothing = 0.13f;
    const auto bright = static_cast<float>(drum.brightness);
    Noise noise(seed_of(slot));

    std::vector<float> sound(length);
    double glide = 1.0;
    double tone_level = drum.tone_level;
    double noise_level = drum.noise_level;
    double phase = 0.0; // in table steps
    float low = 0.0f;
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < length; ++i) {
        const double hz = end_hz + (start_hz - end_hz) * glide;
        glide *= glide_ratio;
        const auto index = static_cast<int>(phase);
        const auto fraction = static_cast<float>(phase - index);
        const auto at = static_cast<std::size_t>(index);
        const float body = sine[at] + fraction * (sine[at + 1] - sine[at]);
        phase += hz * SINE_SIZE / SAMPLE_RATE;
        if (phase >= SINE_SIZE) {
            phase -= SINE_SIZE;
        }
        const float white = noise.next();
        low += smoothing * (white - low);
        const float coloured = bright * (white - low) + (1.0f - bright) * 2.5f * low;
        float value =
            static_cast<float>(tone_level) * body + static_cast<float>(noise_level) * coloured;
        tone_level *= tone_ratio;
        noise_level *= noise_ratio;
        if (i < FADE_IN) {
            value *= float(i) / FADE_IN;
        }
        if (length - i <= FADE_OUT) {
            value *= float(length - i - 1) / FADE_OUT;
        }
        sound[i] = value;
        peak = std::max(peak, std::abs(value));
    }
    const double level = peak > 0.0f ? PEAK_LEVEL / peak : 0.0;
    for (std::uint32_t i = 0; i < length; ++i) {
        out[i] = to_point(level * sound[i]);
    }
}

} // namespace soundfont
