#pragma once
// The layout of a reference SoundFont of a given size: which samples exist, where each one
// lies in the sample data, and how instruments and presets use them. Planning does no
// synthesis, so it is cheap enough to run just to check an existing file.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "instrument_table.h"

namespace soundfont {

inline constexpr int SAMPLE_RATE = 44100;
// Zero points the format requires after every sample.
inline constexpr std::uint32_t SAMPLE_PADDING = 46;
inline constexpr std::uint64_t POINTS_PER_MIB = 1024 * 1024 / 2; // 16-bit mono points
inline constexpr int DEFAULT_SIZE_MIB = 512;
// The whole file must stay below the 4 GiB a RIFF size field can express.
inline constexpr int MAXIMUM_SIZE_MIB = 4000;

enum class SampleKind { pitched, drum };

struct SampleSlot {
    std::string name; // at most 20 characters
    SampleKind kind;
    int source; // index into pitched_presets() or drum_sounds()
    int layer;  // 0 .. LAYERS-1
    int root_key;
    int pitch_correction; // cents, applied on playback to hit the root key exactly
    // Pitched samples: the loop holds `cycles` whole waveform periods in `loop_length`
    // points, so the waveform tiles seamlessly.
    std::uint32_t loop_length;
    int cycles;
    // Positions in sample points from the start of the sample data.
    std::uint32_t start;
    std::uint32_t length; // sounding points, without the zero padding
    std::uint32_t loop_start;
    std::uint32_t loop_end; // first point after the loop
    std::uint32_t padding;  // zero points after the sound, SAMPLE_PADDING or more
};

struct InstrumentZone {
    int key_low;
    int key_high;
    int sample; // index into SoundFontPlan::samples
};

struct InstrumentPlan {
    std::string name;
    SampleKind kind;
    int source; // preset or drum table index of its samples (for drums: -1, many sounds)
    int layer;
    std::vector<InstrumentZone> zones; // ascending, non-overlapping key ranges
};

struct PresetPlan {
    std::string name;
    int bank;
    int program;
    std::array<int, LAYERS> instruments; // one per layer, index into instruments
};

struct SoundFontPlan {
    int size_mib = 0;
    std::vector<SampleSlot> samples;
    std::vector<InstrumentPlan> instruments;
    std::vector<PresetPlan> presets;

    // Points in the sample data chunk, padding included: exactly size_mib MiB.
    std::uint64_t sample_points() const { return std::uint64_t(size_mib) * POINTS_PER_MIB; }
};

// The requested size cannot hold the samples, or is beyond what the format allows.
class SizeOutOfRange : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The smallest size in MiB that holds every preset's samples.
int minimum_size_mib();

// Lays out a SoundFont with exactly size_mib MiB of sample data; the spare room beyond the
// minimal samples makes them longer. Throws SizeOutOfRange.
SoundFontPlan plan_soundfont(int size_mib);

} // namespace soundfont
