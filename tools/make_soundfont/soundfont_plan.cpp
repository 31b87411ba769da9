#include "soundfont_plan.h"

#include <cmath>
#include <cstdio>

namespace soundfont {

namespace {

// Shortest sound before a pitched sample's loop, and shortest loop.
constexpr std::uint32_t MIN_ATTACK = 512;
constexpr double MIN_LOOP = 1024.0;
// Valid points the format wants after a loop's end, inside the sample.
constexpr std::uint32_t LOOP_TAIL = 8;
constexpr std::uint32_t MIN_DRUM = 1024;

double key_frequency(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

std::string slot_name(const char* stem, int layer, int root) {
    char text[32];
    if (root < 0) {
        std::snprintf(text, sizeof text, "%s L%d", stem, layer + 1);
    } else {
        std::snprintf(text, sizeof text, "%s L%d %03d", stem, layer + 1, root);
    }
    return text;
}

SampleSlot pitched_slot(const PitchedPreset& preset, int source, int layer, int root) {
    // A loop of whole periods: the loop length is rounded to whole points, which moves the
    // pitch by under a cent or two; the sample's pitch correction takes that back.
    const double period = SAMPLE_RATE / key_frequency(root);
    const int cycles = static_cast<int>(std::ceil(MIN_LOOP / period));
    const auto loop_length = static_cast<std::uint32_t>(std::lround(cycles * period));
    const double actual = double(cycles) * SAMPLE_RATE / loop_length;
    const int correction =
        static_cast<int>(std::lround(1200.0 * std::log2(key_frequency(root) / actual)));
    SampleSlot slot{};
    slot.name = slot_name(preset.short_name, layer, root);
    slot.kind = SampleKind::pitched;
    slot.source = source;
    slot.layer = layer;
    slot.root_key = root;
    slot.pitch_correction = correction;
    slot.loop_length = loop_length;
    slot.cycles = cycles;
    slot.length = MIN_ATTACK + loop_length + LOOP_TAIL;
    return slot;
}

SampleSlot drum_slot(const DrumSound& drum, int source, int layer) {
    SampleSlot slot{};
    slot.name = slot_name(drum.short_name, layer, -1);
    slot.kind = SampleKind::drum;
    slot.source = source;
    slot.layer = layer;
    slot.root_key = drum.key;
    slot.length = MIN_DRUM;
    return slot;
}

std::vector<int> roots_of(const PitchedPreset& preset) {
    std::vector<int> roots;
    for (int root = preset.lowest_root; root <= preset.highest_root; root += ROOT_STEP) {
        roots.push_back(root);
    }
    return roots;
}

// Instruments, presets and minimal samples; positions are filled in by place_samples.
SoundFontPlan skeleton() {
    SoundFontPlan plan;
    const auto presets = pitched_presets();
    for (int p = 0; p < int(presets.size()); ++p) {
        const PitchedPreset& preset = presets[static_cast<std::size_t>(p)];
        const std::vector<int> roots = roots_of(preset);
        PresetPlan entry{preset.name, 0, preset.program, {}};
        for (int layer = 0; layer < LAYERS; ++layer) {
            InstrumentPlan instrument{
                slot_name(preset.short_name, layer, -1), SampleKind::pitched, p, layer, {}};
            for (std::size_t r = 0; r < roots.size(); ++r) {
                // Each sample covers the keys nearest its root; the outer ones reach the
                // ends of the keyboard, so every key sounds every layer once.
                const int low = r == 0 ? 0 : roots[r] - ROOT_STEP / 2;
                const int high = r + 1 == roots.size() ? 127 : roots[r] + ROOT_STEP / 2 - 1;
                instrument.zones.push_back({low, high, int(plan.samples.size())});
                plan.samples.push_back(pitched_slot(preset, p, layer, roots[r]));
            }
            entry.instruments[static_cast<std::size_t>(layer)] = int(plan.instruments.size());
            plan.instruments.push_back(std::move(instrument));
        }
        plan.presets.push_back(entry);
    }
    const auto drums = drum_sounds();
    PresetPlan kit{DRUM_PRESET_NAME, DRUM_BANK, DRUM_PROGRAM, {}};
    for (int layer = 0; layer < LAYERS; ++layer) {
        InstrumentPlan instrument{
            slot_name(DRUM_PRESET_NAME, layer, -1), SampleKind::drum, -1, layer, {}};
        for (int d = 0; d < int(drums.size()); ++d) {
            const DrumSound& drum = drums[static_cast<std::size_t>(d)];
            instrument.zones.push_back({drum.key, drum.key, int(plan.samples.size())});
            plan.samples.push_back(drum_slot(drum, d, layer));
        }
        kit.instruments[static_cast<std::size_t>(layer)] = int(plan.instruments.size());
        plan.instruments.push_back(std::move(instrument));
    }
    plan.presets.push_back(kit);
    return plan;
}

std::uint64_t minimal_points(const SoundFontPlan& plan) {
    std::uint64_t total = 0;
    for (const SampleSlot& slot : plan.samples) {
        total += slot.length + SAMPLE_PADDING;
    }
    return total;
}

int weight_of(const SampleSlot& slot) {
    return slot.kind == SampleKind::pitched
               ? pitched_presets()[static_cast<std::size_t>(slot.source)].sample_weight
               : drum_sounds()[static_cast<std::size_t>(slot.source)].weight;
}

// Shares the spare points out by weight (pitched samples grow before their loop, drums
// grow as a whole), then lays the samples end to end. Whatever the integer shares leave
// over pads the last sample with zeros, so the data is exactly the requested size.
void place_samples(SoundFontPlan& plan) {
    const std::uint64_t spare = plan.sample_points() - minimal_points(plan);
    std::uint64_t total_weight = 0;
    for (const SampleSlot& slot : plan.samples) {
        total_weight += static_cast<std::uint64_t>(weight_of(slot));
    }
    std::uint64_t position = 0;
    for (SampleSlot& slot : plan.samples) {
        slot.length += static_cast<std::uint32_t>(
            spare * static_cast<std::uint64_t>(weight_of(slot)) / total_weight);
        slot.start = static_cast<std::uint32_t>(position);
        if (slot.kind == SampleKind::pitched) {
            slot.loop_end = slot.start + slot.length - LOOP_TAIL;
            slot.loop_start = slot.loop_end - slot.loop_length;
        } else {
            // One-shot: the loop is never played, but the format wants valid loop points.
            slot.loop_start = slot.start + LOOP_TAIL;
            slot.loop_end = slot.start + slot.length - LOOP_TAIL;
        }
        slot.padding = SAMPLE_PADDING;
        position += slot.length + slot.padding;
    }
    plan.samples.back().padding += static_cast<std::uint32_t>(plan.sample_points() - position);
}

} // namespace

int minimum_size_mib() {
    const std::uint64_t points = minimal_points(skeleton());
    return static_cast<int>((points + POINTS_PER_MIB - 1) / POINTS_PER_MIB);
}

SoundFontPlan plan_soundfont(int size_mib) {
    if (size_mib > MAXIMUM_SIZE_MIB) {
        throw SizeOutOfRange("a size of " + std::to_string(size_mib) +
                             " MiB is too large: a SoundFont file must stay below 4 GiB "
                             "(at most " +
                             std::to_string(MAXIMUM_SIZE_MIB) + " MiB)");
    }
    SoundFontPlan plan = skeleton();
    plan.size_mib = size_mib;
    if (size_mib <= 0 || minimal_points(plan) > plan.sample_points()) {
        throw SizeOutOfRange("a size of " + std::to_string(size_mib) +
                             " MiB is too small to hold every preset's samples (at least " +
                             std::to_string(minimum_size_mib()) + " MiB)");
    }
    place_samples(plan);
    return plan;
}

} // namespace soundfont
