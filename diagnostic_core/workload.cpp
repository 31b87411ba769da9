#include "diagnostic_core/workload.h"

#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/clock.h"

#include <algorithm>

namespace diagnostic {

namespace {

constexpr int DRUM_CHANNEL = 9;
constexpr int LOWEST_NOTE = 36;
constexpr int DRUM_KEYS = 44; // the drum channel cycles through keys 36..79
constexpr int REVERB_SEND = 91;
constexpr int CHORUS_SEND = 93;
constexpr int ALL_SOUND_OFF = 120;
constexpr int KEYS = KEYS_PER_CHANNEL;

// The i-th key of a pitched channel's chord: every other semitone from LOWEST_NOTE + phase
// (all that the trials' chords reach), then the semitones between them, then the keys below,
// descending. Chords beyond the reference load thus strike each key once: a key struck again
// on its channel would end the voices it already sounds. `i` is below KEYS.
int pitched_key(int i, int phase) {
    const int first = LOWEST_NOTE + phase;
    const int every_other = (KEYS - first + 1) / 2;
    const int between = (KEYS - first) / 2;
    if (i < every_other) {
        return first + 2 * i;
    }
    if (i < every_other + between) {
        return first + 1 + 2 * (i - every_other);
    }
    return first - 1 - (i - every_other - between);
}

} // namespace

std::vector<std::string> chord_lines(int notes, int phase) {
    const int per_channel = notes / static_cast<int>(WORKLOAD_CHANNELS.size());
    std::vector<std::string> lines;
    lines.reserve(WORKLOAD_CHANNELS.size() * static_cast<std::size_t>(std::max(per_channel, 0)));
    for (const WorkloadChannel& c : WORKLOAD_CHANNELS) {
        for (int i = 0; i < per_channel; ++i) {
            const int key = i % KEYS;
            const int channel = c.channel + i / KEYS * PART_COPY_CHANNEL_STRIDE;
            const int note =
                c.channel == DRUM_CHANNEL ? LOWEST_NOTE + key % DRUM_KEYS : pitched_key(key, phase);
            lines.push_back("noteon " + std::to_string(channel) + " " + std::to_string(note) + " " +
                            std::to_string(NOTE_VELOCITY));
        }
    }
    return lines;
}

void Workload::set_up() {
    engine_.commands({"gain 0.25", "set synth.reverb.active 1", "set synth.chorus.active 1"});
    for (int copy = 0; copy <= copies_; ++copy) {
        for (const WorkloadChannel& c : WORKLOAD_CHANNELS) {
            const int channel = c.channel + copy * PART_COPY_CHANNEL_STRIDE;
            engine_.program(c.program, channel, c.bank);
            engine_.cc(REVERB_SEND, 90, channel);
            engine_.cc(CHORUS_SEND, 70, channel);
        }
    }
}

void Workload::strike(int notes, int phase, bool scheduled) {
    const std::vector<std::string> lines = chord_lines(notes, phase);
    if (!scheduled) {
        engine_.commands(lines);
        return;
    }
    engine_.schedule_commands_at(lines, platform::monotonic_seconds() + CHORD_LEAD_SECONDS);
}

void Workload::release() {
    engine_.cancel_scheduled();
    std::vector<std::string> lines;
    for (int copy = 0; copy <= copies_; ++copy) {
        for (const WorkloadChannel& c : WORKLOAD_CHANNELS) {
            lines.push_back("cc " + std::to_string(c.channel + copy * PART_COPY_CHANNEL_STRIDE) +
                            " " + std::to_string(ALL_SOUND_OFF) + " 0");
        }
    }
    engine_.commands(lines);
}

} // namespace diagnostic
