// Pitched samples: the sound before the loop moves from a bright attack spectrum to the
// sustain spectrum while its level falls to the sustain level; the loop is the sustain
// spectrum at constant level. Both spectra are tabulated once over the loop length, whose
// whole number of periods makes the tiling seamless, so each point costs a few
// multiply-adds whatever the sample's length (512 MiB are written at set-up).

#include <algorithm>
#include <cmath>
#include <vector>

#include "sample_synthesis.h"

namespace soundfont {

namespace {

// Highest partial kept: well below the Nyquist frequency of 44.1 kHz.
constexpr double TOP_PARTIAL_HZ = 18000.0;
constexpr int MAX_PARTIALS = 48;
// Peak level of a sample, leaving room for the attack noise.
constexpr double FULL_LEVEL = 30000.0;

// How a family's own sound evolves inside the sample (the zone's volume envelope
// comes on top of it during playback).
struct Shape {
    double sustain_level; // level of the loop relative to the peak
    double decay_speed;   // e-foldings from the peak to the sustain level before the loop
    double rise_s;        // time to reach the peak
    double noise_level;   // hammer, pluck, bow or breath noise at the start
    double noise_s;       // time constant of that noise
    double loop_noise;    // steady noise inside the loop
};

Shape shape_of(Timbre timbre) {
    switch (timbre) {
    case Timbre::piano:
        return {0.35, 4.0, 0.002, 0.06, 0.015, 0.002};
    case Timbre::organ:
        return {1.0, 8.0, 0.004, 0.03, 0.005, 0.001};
    case Timbre::guitar:
        return {0.3, 4.0, 0.002, 0.08, 0.01, 0.002};
    case Timbre::bass:
        return {0.5, 3.0, 0.003, 0.04, 0.01, 0.001};
    case Timbre::strings:
        return {0.9, 3.0, 0.02, 0.03, 0.08, 0.006};
    case Timbre::brass:
        return {0.85, 3.0, 0.015, 0.04, 0.03, 0.004};
    case Timbre::pad:
        return {0.95, 2.0, 0.03, 0.01, 0.1, 0.003};
    }
    return {};
}

// Each layer has its own slight timbre: partial h is scaled by a layer-specific ripple.
double layer_ripple(int layer, int harmonic) {
    return 1.0 + 0.2 * std::sin(1.7 * harmonic * (layer + 1));
}

// One loop's worth of the spectrum, normalised to a peak of 1. Partial h runs h x cycles
// periods over the table; its starting phase depends on the layer and the partial.
std::vector<float> spectrum_table(const SampleSlot& slot, Timbre timbre, bool attack,
                                  const std::vector<double>& sine, double noise_level) {
    const std::uint32_t length = slot.loop_length;
    const double fundamental = double(slot.cycles) * SAMPLE_RATE / length;
    std::vector<double> sum(length, 0.0);
    for (int h = 1; h <= MAX_PARTIALS && h * fundamental < TOP_PARTIAL_HZ; ++h) {
        const double amplitude =
            harmonic_amplitude(timbre, attack, h) * layer_ripple(slot.layer, h);
        if (amplitude == 0.0) {
            continue;
        }
        const std::uint64_t step = std::uint64_t(h) * std::uint64_t(slot.cycles) % length;
        std::uint64_t index =
            (std::uint64_t(h) * 2654435761u + static_cast<std::uint32_t>(slot.layer) * 40503u) %
            length;
        for (std::uint32_t k = 0; k < length; ++k) {
            sum[k] += amplitude * sine[index];
            index += step;
            if (index >= length) {
                index -= length;
            }
        }
    }
    Noise noise(seed_of(slot) ^ (attack ? 0xa5a5u : 0x5a5au));
    double peak = 0.0;
    for (double& value : sum) {
        value += noise_level * noise.next();
        peak = std::max(peak, std::abs(value));
    }
    std::vector<float> table(length);
    for (std::uint32_t k = 0; k < length; ++k) {
        table[k] = static_cast<float>(peak > 0.0 ? sum[k] / peak : 0.0);
    }
    return table;
}

} // namespace

void synthesize_pitched(const SampleSlot& slot, std::span<std::int16_t> out) {
    const PitchedPreset& preset = pitched_presets()[static_cast<std::size_t>(slot.source)];
    const Shape shape = shape_of(preset.timbre);
    const std::uint32_t length = slot.loop_length;
    const double pi = std::acos(-1.0);
    std::vector<double> sine(length);
    for (std::uint32_t k = 0; k < length; ++k) {
        sine[k] = std::sin(2.0 * pi * k / length);
    }
    const std::vector<float> bright = spectrum_table(slot, preset.timbre, true, sine, 0.0);
    const std::vector<float> steady =
        spectrum_table(slot, preset.timbre, false, sine, shape.loop_noise);

    const std::uint32_t before_loop = slot.loop_start - slot.start;
    const double level = FULL_LEVEL / (1.0 + shape.noise_level);
    const double sustain = shape.sustain_level;
    // g falls from 1 at the first point to 0 at the loop start: an exponential decay
    // stretched over however many points come before the loop.
    const double ratio = std::exp(-shape.decay_speed / before_loop);
    const double floor = std::exp(-shape.decay_speed);
    const double scale = 1.0 / (1.0 - floor);
    const double rise_points =
        std::max(1.0, std::min(shape.rise_s * SAMPLE_RATE, before_loop / 2.0));
    const double noise_ratio = std::exp(-1.0 / (shape.noise_s * SAMPLE_RATE));
    Noise noise(seed_of(slot));

    double decay = 1.0;
    double noise_amount = shape.noise_level;
    std::uint32_t k = 0;
    for (std::uint32_t i = 0; i < before_loop; ++i) {
        const double g = (decay - floor) * scale;
        decay *= ratio;
        const double rise = i < rise_points ? i / rise_points : 1.0;
        const double amplitude = rise * (sustain + (1.0 - sustain) * g);
        double value = amplitude * (g * bright[k] + (1.0 - g) * steady[k]);
        if (noise_amount > 1e-6) {
            value += rise * noise_amount * noise.next();
            noise_amount *= noise_ratio;
        }
        out[i] = to_point(level * value);
        if (++k == length) {
            k = 0;
        }
    }
    // The loop and the few points after it: the steady spectrum at the sustain level,
    // continuing the same phase so that the loop start meets the sound before it.
    for (std::uint32_t i = before_loop; i < slot.length; ++i) {
        out[i] = to_point(level * sustain * steady[k]);
        if (++k == length) {
            k = 0;
        }
    }
}

} // namespace soundfont
