// The "pdta" list: preset headers and zones, instrument headers and zones, sample headers,
// each hydra list closed by its terminal record. No zone carries modulators, so the
// synthesizer's default modulators (velocity, volume, expression, pan, sends) apply.

#include <algorithm>
#include <cmath>

#include "soundfont_chunks.h"

namespace soundfont {

namespace {

// Generator operators used here.
enum Generator : std::uint16_t {
    // The values go into the file as they stand, so they are the SoundFont 2 format's own operator
    // numbers and must not be renumbered. Their order here has no effect.
    INITIAL_FILTER_FC = 8,
    VIB_LFO_TO_PITCH = 6,
    PAN = 17,
    DELAY_VIB_LFO = 23,
    FREQ_VIB_LFO = 24,
    ATTACK_VOL_ENV = 34,
    HOLD_VOL_ENV = 35,
    DECAY_VOL_ENV = 36,
    SUSTAIN_VOL_ENV = 37,
    RELEASE_VOL_ENV = 38,
    KEYNUM_TO_VOL_ENV_DECAY = 40,
    INSTRUMENT = 41,
    KEY_RANGE = 43,
    INITIAL_ATTENUATION = 48,
    FINE_TUNE = 52,
    SAMPLE_ID = 53,
    SAMPLE_MODES = 54,
};

// The first two are values of the SAMPLE_MODES generator; MONO_SAMPLE is the type field of a
// sample header.
constexpr std::uint16_t LOOP_CONTINUOUSLY = 1;
constexpr std::uint16_t NO_LOOP = 0;
constexpr std::uint16_t MONO_SAMPLE = 1;
constexpr double ABSOLUTE_ZERO_HZ = 8.176; // 0 absolute cents

// Per layer: spread across the stereo field, detuned a few cents, a little quieter each.
constexpr int LAYER_PAN[LAYERS] = {-250, -80, 80, 250};
// Added to a drum's own pan in drum_zone, in the same 0.1 % units, whereas pitched zones use
// LAYER_PAN by itself.
constexpr int LAYER_DRUM_PAN[LAYERS] = {-40, -15, 15, 40};
// The two loudest layers are detuned symmetrically, so the note stays in tune.
constexpr int LAYER_FINE_TUNE[LAYERS] = {-4, 4, -2, 3};
constexpr int LAYER_ATTENUATION[LAYERS] = {20, 30, 40, 50}; // centibels

// Time in timecents, never longer than `seconds` (release times are upper bounds).
std::int16_t timecents(double seconds) {
    // The format's shortest time. The test also keeps zero, as in DRUM_ENVELOPE's attack, away
    // from the logarithm.
    if (seconds <= 0.001) {
        return -12000;
    }
    // Rounding down keeps the promise for negative results too: 0.2 s gives -2786.3, stored as
    // -2787, which is slightly shorter.
    return static_cast<std::int16_t>(std::floor(1200.0 * std::log2(seconds)));
}

// Pitch above 8.176 Hz in cents, for filter cutoffs and LFO rates; `hz` must be positive. Lower
// frequencies come out negative: 5.5 Hz gives -686.
std::int16_t absolute_cents(double hz) {
    return static_cast<std::int16_t>(std::lround(1200.0 * std::log2(hz / ABSOLUTE_ZERO_HZ)));
}

// Builds a bag list and its generator list side by side. A bag stores only the index of its zone's
// first generator; the zone ends where the next bag's begins. So begin_zone must come before the
// zone's generators, and the counters must match the records written. Preset and instrument zones
// need separate objects because their indices each start at 0.
struct Zones {
    Bytes bags;
    Bytes generators;
    std::uint16_t bag_count = 0;
    std::uint16_t generator_count = 0;

    void begin_zone() {
        bags.u16(generator_count);
        bags.u16(0); // no modulators
        ++bag_count;
    }
    void add(std::uint16_t op, std::int16_t amount) {
        generators.u16(op);
        generators.i16(amount);
        ++generator_count;
    }
    // Packs both keys into the amount field, low key in the first byte, so the record stays four
    // bytes like those of add.
    void add_range(std::uint16_t op, int low, int high) {
        generators.u16(op);
        generators.u8(static_cast<std::uint8_t>(low));
        generators.u8(static_cast<std::uint8_t>(high));
        ++generator_count;
    }
    // Terminal records of the bag and generator lists.
    void close() {
        // This bag marks the end of the last zone's generators. It sits at index bag_count, which
        // the closing header record refers to; the counters stay unchanged, so no zone may follow
        // it.
        bags.u16(generator_count);
        bags.u16(0);
        generators.u32(0);
    }
};

void envelope_generators(Zones& zones, const Envelope& envelope) {
    zones.add(ATTACK_VOL_ENV, timecents(envelope.attack_s));
    // Without this generator the format's default hold of -12000 timecents applies, the same value
    // that timecents gives for zero.
    if (envelope.hold_s > 0.0) {
        zones.add(HOLD_VOL_ENV, timecents(envelope.hold_s));
    }
    zones.add(DECAY_VOL_ENV, timecents(envelope.decay_s));
    // The format counts sustain attenuation in centibels, so 6.5 dB is stored as 65.
    zones.add(SUSTAIN_VOL_ENV, static_cast<std::int16_t>(std::lround(envelope.sustain_db * 10)));
    zones.add(RELEASE_VOL_ENV, timecents(envelope.release_s));
}

void pitched_zone(Zones& zones, const InstrumentPlan& instrument, const InstrumentZone& zone) {
    const PitchedPreset& preset = pitched_presets()[static_cast<std::size_t>(instrument.source)];
    const int layer = instrument.layer;
    zones.begin_zone();
    zones.add_range(KEY_RANGE, zone.key_low, zone.key_high); // must come first
    zones.add(INITIAL_ATTENUATION, static_cast<std::int16_t>(LAYER_ATTENUATION[layer]));
    zones.add(PAN, static_cast<std::int16_t>(LAYER_PAN[layer]));
    zones.add(FINE_TUNE, static_cast<std::int16_t>(LAYER_FINE_TUNE[layer]));
    envelope_generators(zones, preset.envelope);
    // The amount is in timecents per key, counted from key 60: at 20, key 72 decays 240 timecents
    // faster, in about 0.87 of the time.
    if (preset.timbre == Timbre::piano || preset.timbre == Timbre::guitar) {
        // Higher strings die away sooner.
        zones.add(KEYNUM_TO_VOL_ENV_DECAY, 20);
    }
    if (preset.filter_hz > 0.0) {
        zones.add(INITIAL_FILTER_FC, absolute_cents(preset.filter_hz));
    }
    if (preset.vibrato_cents > 0) {
        zones.add(DELAY_VIB_LFO, timecents(0.2));
        zones.add(FREQ_VIB_LFO, absolute_cents(5.5));
        zones.add(VIB_LFO_TO_PITCH, static_cast<std::int16_t>(preset.vibrato_cents));
    }
    zones.add(SAMPLE_MODES, LOOP_CONTINUOUSLY);
    zones.add(SAMPLE_ID, static_cast<std::int16_t>(zone.sample)); // must come last
}

void drum_zone(Zones& zones, const SoundFontPlan& plan, const InstrumentPlan& instrument,
               const InstrumentZone& zone) {
    // A drum instrument holds many sounds and its own source is -1, so the sound is found through
    // the zone's sample.
    const DrumSound& drum = drum_sounds()[static_cast<std::size_t>(
        plan.samples[static_cast<std::size_t>(zone.sample)].source)];
    const int layer = instrument.layer;
    zones.begin_zone();
    zones.add_range(KEY_RANGE, zone.key_low, zone.key_high);
    zones.add(INITIAL_ATTENUATION, static_cast<std::int16_t>(LAYER_ATTENUATION[layer]));
    // The sum can pass the format's limits: a pan of 480 plus 40 would be 520 and is held at 500.
    zones.add(PAN,
              static_cast<std::int16_t>(std::clamp(drum.pan + LAYER_DRUM_PAN[layer], -500, 500)));
    zones.add(FINE_TUNE, static_cast<std::int16_t>(LAYER_FINE_TUNE[layer]));
    envelope_generators(zones, DRUM_ENVELOPE);
    zones.add(SAMPLE_MODES, NO_LOOP);
    zones.add(SAMPLE_ID, static_cast<std::int16_t>(zone.sample));
}

Bytes preset_headers(const SoundFontPlan& plan, Zones& zones) {
    // Presets ordered by bank, then program.
    std::vector<const PresetPlan*> order;
    for (const PresetPlan& preset : plan.presets) {
        order.push_back(&preset);
    }
    // Sorting pointers leaves the plan untouched. Bank 128 puts the drum kit after the bank 0
    // presets.
    std::sort(order.begin(), order.end(), [](const PresetPlan* a, const PresetPlan* b) {
        return std::pair(a->bank, a->program) < std::pair(b->bank, b->program);
    });
    Bytes headers;
    for (const PresetPlan* preset : order) {
        headers.name(preset->name, 20);
        headers.u16(static_cast<std::uint16_t>(preset->program));
        headers.u16(static_cast<std::uint16_t>(preset->bank));
        // Read before this preset's zones begin, so it is the index of its first bag. With four
        // zones per preset, successive headers hold 0, 4, 8 and so on.
        headers.u16(zones.bag_count);
        headers.u32(0); // library, genre, morphology: reserved
        headers.u32(0);
        headers.u32(0);
        // One zone per layer, each over the whole keyboard, naming its instrument.
        for (const int instrument : preset->instruments) {
            zones.begin_zone();
            zones.add(INSTRUMENT, static_cast<std::int16_t>(instrument));
        }
    }
    headers.name("EOP", 20);
    headers.u16(0);
    headers.u16(0);
    // One past the last real bag, which ends the last preset's zones.
    headers.u16(zones.bag_count);
    headers.u32(0);
    headers.u32(0);
    headers.u32(0);
    zones.close();
    return headers;
}

Bytes instrument_headers(const SoundFontPlan& plan, Zones& zones) {
    Bytes headers;
    // Instruments must stay in plan order, because the INSTRUMENT generators hold indices into
    // plan.instruments.
    for (const InstrumentPlan& instrument : plan.instruments) {
        headers.name(instrument.name, 20);
        headers.u16(zones.bag_count);
        for (const InstrumentZone& zone : instrument.zones) {
            if (instrument.kind == SampleKind::pitched) {
                pitched_zone(zones, instrument, zone);
            } else {
                drum_zone(zones, plan, instrument, zone);
            }
        }
    }
    headers.name("EOI", 20);
    headers.u16(zones.bag_count);
    zones.close();
    return headers;
}

Bytes sample_headers(const SoundFontPlan& plan) {
    Bytes headers;
    // Plan order again: SAMPLE_ID generators hold indices into plan.samples.
    for (const SampleSlot& slot : plan.samples) {
        headers.name(slot.name, 20);
        headers.u32(slot.start);
        headers.u32(slot.start + slot.length); // the first of the zero points after it
        headers.u32(slot.loop_start);
        headers.u32(slot.loop_end);
        headers.u32(SAMPLE_RATE);
        headers.u8(static_cast<std::uint8_t>(slot.root_key));
        // A negative correction is stored in two's complement, so -1 cent becomes 0xFF.
        headers.u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(slot.pitch_correction)));
        headers.u16(0); // no linked sample
        headers.u16(MONO_SAMPLE);
    }
    headers.name("EOS", 20);
    // The terminal record must be as long as a real one, 46 bytes: the name, five 32-bit fields,
    // two bytes and two 16-bit fields.
    for (int i = 0; i < 5; ++i) {
        headers.u32(0);
    }
    headers.u8(0);
    headers.u8(0);
    headers.u16(0);
    headers.u16(0);
    return headers;
}

// An empty modulator list: only its terminal record.
Bytes no_modulators() {
    // Every bag gives modulator index 0, so each zone's modulator range is empty and points at
    // this record.
    Bytes terminal;
    terminal.name("", 10);
    return terminal;
}

} // namespace

Bytes preset_list(const SoundFontPlan& plan) {
    Zones preset_zones;
    // The header functions also fill the zones passed to them, so both must run before the bags
    // and generators are copied into chunks.
    const Bytes phdr = preset_headers(plan, preset_zones);
    Zones instrument_zones;
    const Bytes inst = instrument_headers(plan, instrument_zones);
    Bytes body;
    // The format fixes the order of these nine chunks.
    body.chunk("phdr", phdr);
    body.chunk("pbag", preset_zones.bags);
    body.chunk("pmod", no_modulators());
    body.chunk("pgen", preset_zones.generators);
    body.chunk("inst", inst);
    body.chunk("ibag", instrument_zones.bags);
    body.chunk("imod", no_modulators());
    body.chunk("igen", instrument_zones.generators);
    body.chunk("shdr", sample_headers(plan));
    return list_chunk("pdta", body);
}

} // namespace soundfont
