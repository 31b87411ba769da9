// The command language of FluidSequencerEngine: lines executed at once, lines turned into
// sequencer events, and the convenience operations that build lines.

#include "fluid_sequencer_engine/fluid_sequencer_engine.h"

#include "base/number_text.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace fluid_engine {

namespace {

enum class Word { NoteOn, NoteOff, Cc, PitchBend, Prog, Select, Gain, Set };

struct WordRule {
    std::string_view text;
    Word word;
    std::size_t fewest_tokens; // the command word included
};

constexpr WordRule WORDS[] = {
    {"noteon", Word::NoteOn, 4}, {"noteoff", Word::NoteOff, 3},
    {"cc", Word::Cc, 4},         {"pitch_bend", Word::PitchBend, 3},
    {"prog", Word::Prog, 3},     {"select", Word::Select, 5},
    {"gain", Word::Gain, 2},     {"set", Word::Set, 3},
};

// The rule for a line's command word when the line is long enough for it.
const WordRule* rule_for(const std::vector<std::string_view>& tokens) {
    for (const WordRule& rule : WORDS) {
        if (rule.text == tokens[0]) {
            return tokens.size() >= rule.fewest_tokens ? &rule : nullptr;
        }
    }
    return nullptr;
}

int int_operand(std::string_view token) {
    return to_c_int(parse_integer(token));
}
short short_operand(std::string_view token) {
    return to_c_short(parse_integer(token));
}

// Operands are converted left to right into locals, so a conversion error always names the
// first bad operand. Library results are ignored: a refused value has no effect.
void play_channel_message(FluidApi& a, fluid_synth_t* synth, Word word,
                          const std::vector<std::string_view>& tokens) {
    const int channel = int_operand(tokens[1]);
    switch (word) {
    case Word::NoteOn: {
        const int note = int_operand(tokens[2]);
        const int velocity = int_operand(tokens[3]);
        a.fluid_synth_noteon(synth, channel, note, velocity);
        break;
    }
    case Word::NoteOff:
        a.fluid_synth_noteoff(synth, channel, int_operand(tokens[2]));
        break;
    case Word::Cc: {
        const int control = int_operand(tokens[2]);
        const int value = int_operand(tokens[3]);
        a.fluid_synth_cc(synth, channel, control, value);
        break;
    }
    case Word::PitchBend:
        a.fluid_synth_pitch_bend(synth, channel, int_operand(tokens[2]));
        break;
    default:
        break;
    }
}

void change_program(FluidApi& a, fluid_synth_t* synth, int sfid, Word word,
                    const std::vector<std::string_view>& tokens) {
    const int channel = int_operand(tokens[1]);
    if (word == Word::Prog) {
        a.fluid_synth_program_change(synth, channel, int_operand(tokens[2]));
        return;
    }
    // tokens[2] names a SoundFont in other front ends; ours always selects from the SoundFont
    // it loaded, so that operand is never read.
    const int bank = int_operand(tokens[3]);
    const int preset = int_operand(tokens[4]);
    a.fluid_synth_program_select(synth, channel, sfid, bank, preset);
}

// Every effect group at once.
constexpr int ALL_FX_GROUPS = -1;

constexpr double TICKS_PER_SECOND = 1000.0;

} // namespace

void FluidSequencerEngine::commands(const std::vector<std::string>& lines) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (const std::string& line : lines) {
        execute_now(line);
    }
}

void FluidSequencerEngine::command(const std::string& line) {
    commands({line});
}

void FluidSequencerEngine::execute_now(const std::string& line) {
    const std::vector<std::string_view> tokens = split_tokens(line);
    if (tokens.empty() || !api_ || synth_ == nullptr) {
        return;
    }
    const WordRule* rule = rule_for(tokens);
    if (rule == nullptr) {
        return;
    }
    switch (rule->word) {
    case Word::NoteOn:
    case Word::NoteOff:
    case Word::Cc:
    case Word::PitchBend:
        play_channel_message(*api_, synth_, rule->word, tokens);
        break;
    case Word::Prog:
    case Word::Select:
        change_program(*api_, synth_, sfid_, rule->word, tokens);
        break;
    case Word::Gain:
        api_->fluid_synth_set_gain(synth_, to_c_float(parse_number(tokens[1])));
        break;
    case Word::Set:
        execute_now_set(tokens);
        break;
    }
}

void FluidSequencerEngine::execute_now_set(const std::vector<std::string_view>& tokens) {
    if (settings_ == nullptr) {
        return;
    }
    // The value is converted before the name is looked at, whatever the name.
    const double value = parse_number(tokens[2]);
    const std::string_view name = tokens[1];
    FluidApi& a = *api_;

    using DoubleSetter = int (*)(fluid_synth_t*, int, double);
    using IntSetter = int (*)(fluid_synth_t*, int, int);
    const struct {
        std::string_view name;
        DoubleSetter as_double;
        IntSetter as_int;
    } effects[] = {
        {"synth.reverb.active", nullptr, a.fluid_synth_reverb_on},
        {"synth.reverb.room-size", a.fluid_synth_set_reverb_group_roomsize, nullptr},
        {"synth.reverb.damp", a.fluid_synth_set_reverb_group_damp, nullptr},
        {"synth.reverb.width", a.fluid_synth_set_reverb_group_width, nullptr},
        {"synth.reverb.level", a.fluid_synth_set_reverb_group_level, nullptr},
        {"synth.chorus.active", nullptr, a.fluid_synth_chorus_on},
        {"synth.chorus.nr", nullptr, a.fluid_synth_set_chorus_group_nr},
        {"synth.chorus.level", a.fluid_synth_set_chorus_group_level, nullptr},
        {"synth.chorus.speed", a.fluid_synth_set_chorus_group_speed, nullptr},
        {"synth.chorus.depth", a.fluid_synth_set_chorus_group_depth, nullptr},
        {"synth.chorus.type", nullptr, a.fluid_synth_set_chorus_group_type},
    };
    for (const auto& effect : effects) {
        if (effect.name != name) {
            continue;
        }
        if (effect.as_int != nullptr) {
            effect.as_int(synth_, ALL_FX_GROUPS, truncate_to_c_int(value));
        } else {
            effect.as_double(synth_, ALL_FX_GROUPS, value);
        }
        return;
    }
    const std::string setting(name);
    if (name.ends_with(".active")) {
        set_int_setting(setting, value);
    } else {
        set_num_setting(setting, value);
    }
}

FluidSequencerEngine::EventPtr FluidSequencerEngine::scheduled_event(const std::string& line) {
    const std::vector<std::string_view> tokens = split_tokens(line);
    if (tokens.empty()) {
        return EventPtr(nullptr, EventDeleter{api_.get()});
    }
    FluidApi& a = *api_;
    EventPtr event(a.new_fluid_event(), EventDeleter{&a});
    if (!event) {
        throw std::runtime_error("FluidSynth event allocation failed");
    }
    a.fluid_event_set_source(event.get(), *source_id_);
    a.fluid_event_set_dest(event.get(), *synth_dest_);
    const WordRule* rule = rule_for(tokens);
    if (rule == nullptr || rule->word == Word::Gain || rule->word == Word::Set) {
        return EventPtr(nullptr, EventDeleter{&a}); // the allocated event is deleted
    }
    // A conversion error leaves through `event`, which deletes it.
    fill_event(event.get(), tokens);
    return event;
}

void FluidSequencerEngine::fill_event(fluid_event_t* event,
                                      const std::vector<std::string_view>& tokens) {
    FluidApi& a = *api_;
    // The event entry points take note, velocity, control, bank and preset as 16-bit values
    // and the SoundFont id as 32-bit unsigned: wider values are reduced as C does.
    switch (rule_for(tokens)->word) {
    case Word::NoteOn: {
        const int channel = int_operand(tokens[1]);
        const short note = short_operand(tokens[2]);
        const short velocity = short_operand(tokens[3]);
        a.fluid_event_noteon(event, channel, note, velocity);
        break;
    }
    case Word::NoteOff: {
        const int channel = int_operand(tokens[1]);
        const short note = short_operand(tokens[2]);
        a.fluid_event_noteoff(event, channel, note);
        break;
    }
    case Word::Cc: {
        const int channel = int_operand(tokens[1]);
        const short control = short_operand(tokens[2]);
        const int value = int_operand(tokens[3]);
        a.fluid_event_control_change(event, channel, control, value);
        break;
    }
    case Word::PitchBend: {
        const int channel = int_operand(tokens[1]);
        const int value = int_operand(tokens[2]);
        a.fluid_event_pitch_bend(event, channel, value);
        break;
    }
    case Word::Prog: {
        const int channel = int_operand(tokens[1]);
        const int program = int_operand(tokens[2]);
        a.fluid_event_program_change(event, channel, program);
        break;
    }
    case Word::Select: {
        const int channel = int_operand(tokens[1]);
        const short bank = short_operand(tokens[3]);
        const short preset = short_operand(tokens[4]);
        a.fluid_event_program_select(event, channel, static_cast<unsigned int>(sfid_), bank,
                                     preset);
        break;
    }
    case Word::Gain:
    case Word::Set:
        break;
    }
}

void FluidSequencerEngine::schedule_commands_at(const std::vector<std::string>& lines,
                                                double at_perf) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Without both clients (a start that failed before registering them) there is no chain
    // to schedule on, as with no sequencer at all.
    if (!api_ || sequencer_ == nullptr || !source_id_ || !synth_dest_ || lines.empty()) {
        return;
    }
    // One clock read and one tick read per batch, the clock first, so every line of a chord
    // gets the same target tick.
    const double delay_ms = (at_perf - platform::monotonic_seconds()) * TICKS_PER_SECOND;
    const auto tick = static_cast<unsigned int>(now_ms());
    const unsigned int target = scheduled_tick(tick, delay_ms);

    FluidApi& a = *api_;
    for (const std::string& line : lines) {
        EventPtr event = scheduled_event(line);
        if (!event) {
            continue;
        }
        // The library copies a sent event, so ours is deleted right after, sent or refused.
        const int status = a.fluid_sequencer_send_at(sequencer_, event.get(), target, 1);
        event.reset();
        if (status != FLUID_OK) {
            throw std::runtime_error("FluidSynth schedule failed: " + line);
        }
    }
}

void FluidSequencerEngine::cancel_scheduled() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!api_ || sequencer_ == nullptr || !source_id_ || !synth_dest_) {
        return;
    }
    // Only pending events go; notes already started keep sounding.
    api_->fluid_sequencer_remove_events(sequencer_, *source_id_, *synth_dest_, FLUID_SEQ_ANY);
}

void FluidSequencerEngine::program(double n, double channel, double bank) {
    const std::string channel_text = integer_text(channel);
    const std::string bank_text = integer_text(bank);
    command("select " + channel_text + " 1 " + bank_text + " " + integer_text(n));
}

void FluidSequencerEngine::cc(double control, double value, double channel) {
    const std::string channel_text = integer_text(channel);
    const std::string control_text = integer_text(control);
    command("cc " + channel_text + " " + control_text + " " + integer_text(value));
}

void FluidSequencerEngine::noteon(double channel, double note, double velocity) {
    const std::string channel_text = integer_text(channel);
    const std::string note_text = integer_text(note);
    command("noteon " + channel_text + " " + note_text + " " + integer_text(velocity));
}

void FluidSequencerEngine::noteoff(double channel, double note) {
    const std::string channel_text = integer_text(channel);
    command("noteoff " + channel_text + " " + integer_text(note));
}

void FluidSequencerEngine::reverb(bool enabled, double amount) {
    if (!std::isfinite(amount)) {
        throw ConversionError("Cannot convert " + base::shortest_text(amount) + " to an integer");
    }
    const int clamped = static_cast<int>(std::clamp(std::trunc(amount), 0.0, 100.0));
    // Two lock holds in a row: another thread's batch may run between switch and values.
    // Whole lines, not `std::string(...) + "1"`: GCC 12 warns falsely (-Warray-bounds) on that.
    command(enabled ? "set synth.reverb.active 1" : "set synth.reverb.active 0");
    if (!enabled) {
        return;
    }
    commands(reverb_value_lines(clamped));
}

} // namespace fluid_engine
