#pragma once
// Synthesis of the sample points. Everything is computed from the slot alone, with a
// fixed-seed noise source, so the same plan always yields the same bytes.

#include <cstdint>
#include <span>

#include "soundfont_plan.h"

namespace soundfont {

// Fills `out` (exactly slot.length points) with the slot's sound.
void synthesize_sample(const SampleSlot& slot, std::span<std::int16_t> out);

void synthesize_pitched(const SampleSlot& slot, std::span<std::int16_t> out);
void synthesize_drum(const SampleSlot& slot, std::span<std::int16_t> out);

// Small deterministic noise source (xorshift32), independent of the standard library's
// engines so the bytes never change with the toolchain.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed == 0 ? 0x9e3779b9u : seed) {}
    // Uniform in [-1, 1).
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(static_cast<std::int32_t>(state_)) * (1.0f / 2147483648.0f);
    }

private:
    std::uint32_t state_;
};

inline std::uint32_t seed_of(const SampleSlot& slot) {
    return 0x6c8e9cf5u ^ (std::uint32_t(slot.kind == SampleKind::drum) << 28) ^
           (std::uint32_t(slot.source) << 16) ^ (std::uint32_t(slot.layer) << 8) ^
           std::uint32_t(slot.root_key);
}

inline std::int16_t to_point(double value) {
    const double scaled = value < 0 ? value - 0.5 : value + 0.5;
    if (scaled >= 32767.0) {
        return 32767;
    }
    if (scaled <= -32767.0) {
        return -32767;
    }
    return static_cast<std::int16_t>(scaled);
}

} // namespace soundfont
