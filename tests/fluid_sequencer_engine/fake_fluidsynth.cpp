// A stand-in for the synthesizer library, loaded by the engine through the same load_api path
// as the real one. It exports the same entry points, records every call in a journal, and
// fails on request, so the failure paths the real library never produces on demand can be
// reached without any mock inside the engine.
//
// Control entry points (bound by the tests with bind_entry_point):
//   fake_fluid_configure(text)  space-separated switches, applied until the next configure:
//       null:settings|synth|sequencer|driver|event   the constructor returns null
//       null:driver2    only new_fluid_audio_driver2 returns null: an engine still starts,
//                       every trial's live driver fails to open
//       sfload:N  system_timer:N  time_scale:X  synth_client:N  client:N  tick:N
//       refuse_send:N   the Nth send_at (1-based, counted since configure) is refused
//       fail_process:N  the Nth fluid_synth_process (1-based) returns an error
//       journal_tick    fluid_sequencer_get_tick is journaled too
//       tick_delay_ms:N fluid_sequencer_get_tick takes N ms, so a clock read after it shows
//       hold_noteon     the first fluid_synth_noteon, once journaled, waits inside the call
//                       until fake_fluid_let_go (10 s at most), so a test knows a caller is
//                       in the library
//   Consecutive fluid_synth_process calls share one journal line ending in "xN", so a render
//   loop of any speed keeps the journal short. A driver from new_fluid_audio_driver2 calls
//   its audio function once more inside its deletion, as a real driver's last callback may.
//   fake_fluid_journal()        the calls since configure, one per line
//   fake_fluid_live_objects()   library objects made and not yet deleted
//   fake_fluid_holding()        1 while a held call waits, from any thread
//   fake_fluid_let_go()         ends the wait of a held call, from any thread
//
// Built twice: FAKE_OMIT_SOME leaves out two entry points (one effects, one events), for the
// missing-entry-point path.

#include "fluid_sequencer_engine/fluid_api.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>

using fluid_engine::AUDIO_CALLBACK;
using fluid_engine::FluidApi;
using fluid_engine::SEQUENCER_CALLBACK;

namespace {

struct Object {
    std::string name;                  // e.g. "synth2", used in the journal
    // Holds for example "noteon 0 60 96". It reaches the journal when the event is sent, since
    // filling is not journaled by itself.
    std::string event_text;            // events only: what the fill calls wrote into it
    AUDIO_CALLBACK callback = nullptr; // drivers from new_fluid_audio_driver2 only
    // Handed back unchanged to the callback when the driver is deleted.
    void* callback_data = nullptr;
};

// The switches of the last configure. The defaults describe a library where everything succeeds,
// and a fresh Config restores them all at once.
struct Config {
    // Keyed by the kind given to make, such as "synth", plus "driver2". A kind that was not named
    // reads as false.
    std::map<std::string, bool> null_constructor;
    // Returned as the id of the loaded sound font, or as the failure if the test sets a negative
    // number.
    int sfload = 1;
    int system_timer = 0;
    // Ticks per second, so by default one tick is one millisecond.
    double time_scale = 1000.0;
    short synth_client = 0;
    short client = 1;
    // The tick stands still until the next configure, which lets a test work out a target exactly:
    // 1000 plus no delay is 1000.
    unsigned int tick = 0;
    // Zero refuses nothing, because the count has already reached 1 when the first send is
    // compared. The same holds for fail_process.
    int refuse_send = 0;
    int fail_process = 0;
    bool journal_tick = false;
    int tick_delay_ms = 0;
};

// Everything the entry points share. It has no lock, so callers on several threads must be kept
// apart by the engine or by the test. Configure resets all of it except the live objects, which
// belong to an engine that may still be running.
struct State {
    Config config;
    std::string journal;
    // Backs the pointer given to the test, so calls journaled later do not disturb the text being
    // read. The next request for the journal overwrites it.
    std::string journal_copy;
    // Owns the objects. The address is the key, so a handle can be checked without reading the
    // memory it points to.
    std::map<const Object*, std::unique_ptr<Object>> live;
    // One counter for all kinds, which is why an engine's first objects are settings1, synth2 and
    // sequencer3.
    int next_id = 1;
    int sends = 0;
    int processes = 0;
    std::string process_line; // the journal's last line while it counts process calls
    // How many calls the last line stands for; zero means that the next process call starts a new
    // line.
    int process_run = 0;
};

State& state() {
    // Made on first use, so it exists before any entry point needs it, whatever the order of
    // static initialisation.
    static State s;
    return s;
}

// Apart from State: the held call's thread and the test's read these at once.
struct Hold {
    // Armed by configure and consumed by the first note on. The flags are atomic because one
    // thread waits on them while another polls and releases.
    std::atomic<bool> armed{false};
    std::atomic<bool> holding{false};
    std::atomic<bool> let_go{false};
};

Hold& hold() {
    static Hold h;
    return h;
}

// Called at the end of a note on, when the call is already in the journal. Swapping the flag to
// false lets just one caller take the hold, so later notes pass straight through.
void wait_if_held() {
    Hold& h = hold();
    if (!h.armed.exchange(false)) {
        return;
    }
    h.holding = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends on release or after 10 s, so a test that stops early cannot leave the caller's thread
    // waiting forever.
    while (!h.let_go && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    h.holding = false;
}

// Gives the shortest text that reads back as the same double, whatever the locale: 0.56 stays
// "0.56", 2.0 becomes "2" and an infinity "inf". That form always fits in 64 characters, so the
// result is not checked for an error. A float is widened first, so one that is not exact shows its
// extra digits.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void record(const std::string& line) {
    State& s = state();
    // Any other call ends the run, so process calls made after it get a line of their own and the
    // order stays visible.
    s.process_run = 0;
    s.journal += line + "\n";
}

// Folds a run of equal calls into one line. The first writes "fluid_synth_process synth2 64 x1";
// the second cuts that back to "fluid_synth_process synth2 64" and writes x2. A different synth or
// length starts a new line.
void record_process(const std::string& line) {
    State& s = state();
    if (s.process_run > 0 && s.process_line == line) {
        // The last line counts these calls: drop its count to write it one higher.
        s.journal.erase(s.journal.rfind(' ', s.journal.size() - 2));
    } else {
        s.journal += line;
        s.process_run = 0;
        s.process_line = line;
    }
    s.journal += " x" + std::to_string(++s.process_run) + "\n";
}

// Creates every kind of library object. The kind serves both as the start of the name and as the
// key of the switch that makes the constructor fail.
template <class Handle> Handle* make(const char* kind, const std::string& call) {
    State& s = state();
    if (s.config.null_constructor[kind]) {
        // A refused constructor is journaled but uses up no id, so the names of later objects do
        // not shift.
        record(call + " -> null");
        return nullptr;
    }
    auto object = std::make_unique<Object>();
    object->name = kind + std::to_string(s.next_id++);
    Object* raw = object.get();
    s.live[raw] = std::move(object);
    record(call + " -> " + raw->name);
    // The library's type is never used as such: the pointer is only carried around and looked up
    // again by its address.
    return reinterpret_cast<Handle*>(raw);
}

// Searches by address and does not read through the pointer, so a handle that was already deleted,
// or null, simply is not found.
Object* object_of(const void* handle) {
    auto& live = state().live;
    const auto found = live.find(static_cast<const Object*>(handle));
    return found == live.end() ? nullptr : found->second.get();
}

std::string name_of(const void* handle) {
    if (handle == nullptr) {
        return "null";
    }
    const Object* object = object_of(handle);
    // An unknown handle shows in the journal as a word no test expects, so use after deletion
    // appears as a mismatch and not as a crash.
    return object ? object->name : "DANGLING";
}

void destroy(const char* call, const void* handle) {
    // The name has to be written before the erase, after which the object could only be reported
    // as DANGLING. Deleting null or an unknown handle is journaled and removes nothing.
    record(std::string(call) + " " + name_of(handle));
    state().live.erase(static_cast<const Object*>(handle));
}

// Replaces the event's text, so the last fill counts. It leaves no line in the journal; the text
// is seen only if the event is sent.
void fill(fluid_event_t* event, const std::string& text) {
    if (Object* object = object_of(event)) {
        object->event_text = text;
    }
}

// Puts a space before each part, so the result can follow the entry point's name directly:
// "synth2" and "0" give " synth2 0".
std::string args(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += " " + part;
    }
    return text;
}

using std::to_string;

} // namespace

// C linkage keeps the plain names under which the entry points are looked up, and the visibility
// keeps them exported even where the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
// Every fake entry point must have exactly the signature the engine declares for it.
#define FAKE_SAME_SIGNATURE(name)                                                                  \
    static_assert(std::is_same_v<decltype(&name), decltype(FluidApi::name)>, #name)

// Starts a new observation without touching live objects: an engine that is already running keeps
// its handles and their names, while objects made from now on are numbered from 1 again.
FAKE_EXPORT void fake_fluid_configure(const char* text) {
    State& s = state();
    s.config = Config{};
    s.journal.clear();
    s.sends = 0;
    s.processes = 0;
    s.process_run = 0;
    s.next_id = 1;
    hold().armed = false;
    // A release left over from an earlier test would otherwise end the next hold at once.
    hold().let_go = false;
    std::istringstream in(text != nullptr ? text : "");
    std::string item;
    while (in >> item) {
        const auto colon = item.find(':');
        // Without a colon the position is npos and the key is the whole item, as in journal_tick.
        // With one, "tick:1000" splits into "tick" and "1000".
        const std::string key = item.substr(0, colon);
        const std::string value = colon == std::string::npos ? "" : item.substr(colon + 1);
        if (key == "null") {
            // Each null item adds its kind, so one text can make several constructors fail.
            s.config.null_constructor[value] = true;
        } else if (key == "sfload") {
            s.config.sfload = std::stoi(value);
        } else if (key == "system_timer") {
            s.config.system_timer = std::stoi(value);
        } else if (key == "time_scale") {
            s.config.time_scale = std::stod(value);
        } else if (key == "synth_client") {
            s.config.synth_client = static_cast<short>(std::stoi(value));
        } else if (key == "client") {
            s.config.client = static_cast<short>(std::stoi(value));
        } else if (key == "tick") {
            // Ticks use the full unsigned range: 4294967000 would be out of range for a conversion
            // to int.
            s.config.tick = static_cast<unsigned int>(std::stoul(value));
        } else if (key == "refuse_send") {
            s.config.refuse_send = std::stoi(value);
        } else if (key == "fail_process") {
            s.config.fail_process = std::stoi(value);
        } else if (key == "journal_tick") {
            s.config.journal_tick = true;
        } else if (key == "tick_delay_ms") {
            s.config.tick_delay_ms = std::stoi(value);
        } else if (key == "hold_noteon") {
            hold().armed = true;
        }
    }
}

// The text stays valid until the next call of this function, so a caller that wants to keep it has
// to copy it.
FAKE_EXPORT const char* fake_fluid_journal() {
    State& s = state();
    s.journal_copy = s.journal;
    return s.journal_copy.c_str();
}

// Counts across configures, so a test can compare it with a count taken before the engine was
// started.
FAKE_EXPORT int fake_fluid_live_objects() {
    return static_cast<int>(state().live.size());
}

FAKE_EXPORT int fake_fluid_holding() {
    return hold().holding ? 1 : 0;
}

FAKE_EXPORT void fake_fluid_let_go() {
    hold().let_go = true;
}

// Settings

FAKE_EXPORT fluid_settings_t* new_fluid_settings() {
    return make<fluid_settings_t>("settings", "new_fluid_settings");
}
FAKE_EXPORT void delete_fluid_settings(fluid_settings_t* settings) {
    destroy("delete_fluid_settings", settings);
}
FAKE_EXPORT int fluid_settings_setint(fluid_settings_t* settings, const char* name, int value) {
    // Setters accept any name and value and report success; nothing is stored that could be read
    // back.
    record("fluid_settings_setint" + args({name_of(settings), name, to_string(value)}));
    return 0;
}
FAKE_EXPORT int fluid_settings_setnum(fluid_settings_t* settings, const char* name, double value) {
    record("fluid_settings_setnum" + args({name_of(settings), name, number_text(value)}));
    return 0;
}
FAKE_EXPORT int fluid_settings_setstr(fluid_settings_t* settings, const char* name,
                                      const char* value) {
    record("fluid_settings_setstr" + args({name_of(settings), name, value}));
    return 0;
}

// Synthesizer

FAKE_EXPORT fluid_synth_t* new_fluid_synth(fluid_settings_t* settings) {
    return make<fluid_synth_t>("synth", "new_fluid_synth " + name_of(settings));
}
FAKE_EXPORT void delete_fluid_synth(fluid_synth_t* synth) {
    destroy("delete_fluid_synth", synth);
}
FAKE_EXPORT int fluid_synth_sfload(fluid_synth_t* synth, const char* filename, int reset) {
    record("fluid_synth_sfload" + args({name_of(synth), filename, to_string(reset)}));
    // The file is never opened, so any path will do and the configured id comes back.
    return state().config.sfload;
}
FAKE_EXPORT int fluid_synth_noteon(fluid_synth_t* synth, int chan, int key, int vel) {
    record("fluid_synth_noteon" +
           args({name_of(synth), to_string(chan), to_string(key), to_string(vel)}));
    // Comes after the record, so once a test sees the hold, this note is already in the journal.
    wait_if_held();
    return 0;
}
FAKE_EXPORT int fluid_synth_noteoff(fluid_synth_t* synth, int chan, int key) {
    record("fluid_synth_noteoff" + args({name_of(synth), to_string(chan), to_string(key)}));
    return 0;
}
FAKE_EXPORT int fluid_synth_cc(fluid_synth_t* synth, int chan, int ctrl, int val) {
    record("fluid_synth_cc" +
           args({name_of(synth), to_string(chan), to_string(ctrl), to_string(val)}));
    return 0;
}
FAKE_EXPORT int fluid_synth_pitch_bend(fluid_synth_t* synth, int chan, int val) {
    record("fluid_synth_pitch_bend" + args({name_of(synth), to_string(chan), to_string(val)}));
    return 0;
}
FAKE_EXPORT int fluid_synth_program_change(fluid_synth_t* synth, int chan, int program) {
    record("fluid_synth_program_change" +
           args({name_of(synth), to_string(chan), to_string(program)}));
    return 0;
}
FAKE_EXPORT int fluid_synth_program_select(fluid_synth_t* synth, int chan, int sfont_id, int bank,
                                           int preset) {
    record("fluid_synth_program_select" +
           args({name_of(synth), to_string(chan), to_string(sfont_id), to_string(bank),
                 to_string(preset)}));
    return 0;
}
FAKE_EXPORT void fluid_synth_set_gain(fluid_synth_t* synth, float gain) {
    // The gain arrives as a float, so 0.3 would be journaled as 0.30000001192092896.
    record("fluid_synth_set_gain" + args({name_of(synth), number_text(gain)}));
}
// This getter and the two after it return fixed values and leave no trace in the journal.
FAKE_EXPORT float fluid_synth_get_gain(fluid_synth_t*) {
    return 0.2f;
}
FAKE_EXPORT int fluid_synth_get_polyphony(fluid_synth_t*) {
    return 4096;
}
FAKE_EXPORT int fluid_synth_get_internal_bufsize(fluid_synth_t*) {
    return 64;
}

// Effects

#define FAKE_FX_INT(name)                                                                          \
    FAKE_EXPORT int name(fluid_synth_t* synth, int group, int value) {                             \
        record(#name + args({name_of(synth), to_string(group), to_string(value)}));                \
        return 0;                                                                                  \
    }
// Like the integer macro, it journals the entry point under its own name, taken from the macro
// argument, so name and record cannot drift apart.
#define FAKE_FX_DOUBLE(name)                                                                       \
    FAKE_EXPORT int name(fluid_synth_t* synth, int group, double value) {                          \
        record(#name + args({name_of(synth), to_string(group), number_text(value)}));              \
        return 0;                                                                                  \
    }
FAKE_FX_INT(fluid_synth_reverb_on)
FAKE_FX_DOUBLE(fluid_synth_set_reverb_group_roomsize)
FAKE_FX_DOUBLE(fluid_synth_set_reverb_group_damp)
FAKE_FX_DOUBLE(fluid_synth_set_reverb_group_width)
FAKE_FX_DOUBLE(fluid_synth_set_reverb_group_level)
FAKE_FX_INT(fluid_synth_chorus_on)
FAKE_FX_INT(fluid_synth_set_chorus_group_nr)
FAKE_FX_DOUBLE(fluid_synth_set_chorus_group_level)
FAKE_FX_DOUBLE(fluid_synth_set_chorus_group_speed)
#ifndef FAKE_OMIT_SOME
FAKE_FX_DOUBLE(fluid_synth_set_chorus_group_depth)
FAKE_SAME_SIGNATURE(fluid_synth_set_chorus_group_depth);
#endif
FAKE_FX_INT(fluid_synth_set_chorus_group_type)

// Audio driver

FAKE_EXPORT fluid_audio_driver_t* new_fluid_audio_driver(fluid_settings_t* settings,
                                                         fluid_synth_t* synth) {
    return make<fluid_audio_driver_t>("driver", "new_fluid_audio_driver" +
                                                    args({name_of(settings), name_of(synth)}));
}
FAKE_EXPORT void delete_fluid_audio_driver(fluid_audio_driver_t* driver) {
    // Only a driver made with a callback gets this last call. It happens before the destroy, while
    // the driver still exists, so whatever the callback calls in the library is journaled ahead of
    // the deletion. The silent 64-frame buffers serve as both effects and output and live only for
    // this call.
    if (const Object* object = object_of(driver); object != nullptr && object->callback) {
        float left[64] = {};
        float right[64] = {};
        float* out[2] = {left, right};
        object->callback(object->callback_data, 64, 2, out, 2, out);
    }
    destroy("delete_fluid_audio_driver", driver);
}

// Sequencer

FAKE_EXPORT fluid_sequencer_t* new_fluid_sequencer2(int use_system_timer) {
    return make<fluid_sequencer_t>("sequencer",
                                   "new_fluid_sequencer2 " + to_string(use_system_timer));
}
FAKE_EXPORT void delete_fluid_sequencer(fluid_sequencer_t* seq) {
    destroy("delete_fluid_sequencer", seq);
}
FAKE_EXPORT short fluid_sequencer_register_fluidsynth(fluid_sequencer_t* seq,
                                                      fluid_synth_t* synth) {
    record("fluid_sequencer_register_fluidsynth" + args({name_of(seq), name_of(synth)}));
    return state().config.synth_client;
}
FAKE_EXPORT short fluid_sequencer_register_client(fluid_sequencer_t* seq, const char* name,
                                                  SEQUENCER_CALLBACK callback, void* data) {
    record("fluid_sequencer_register_client" +
           args({name_of(seq), std::string("\"") + name + "\"",
                 callback != nullptr ? "callback" : "no-callback",
                 data != nullptr ? "data" : "no-data"}));
    return state().config.client;
}
FAKE_EXPORT void fluid_sequencer_unregister_client(fluid_sequencer_t* seq, short id) {
    record("fluid_sequencer_unregister_client" + args({name_of(seq), to_string(id)}));
}
FAKE_EXPORT unsigned int fluid_sequencer_get_tick(fluid_sequencer_t* seq) {
    const Config& c = state().config;
    if (c.journal_tick) {
        record("fluid_sequencer_get_tick " + name_of(seq));
    }
    // The delay falls between the journal entry and the return, so time passes for the caller
    // while the tick itself stays the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.tick_delay_ms));
    return c.tick;
}
FAKE_EXPORT double fluid_sequencer_get_time_scale(fluid_sequencer_t*) {
    return state().config.time_scale;
}
FAKE_EXPORT int fluid_sequencer_get_use_system_timer(fluid_sequencer_t*) {
    return state().config.system_timer;
}
FAKE_EXPORT int fluid_sequencer_send_at(fluid_sequencer_t* seq, fluid_event_t* event,
                                        unsigned int time, int absolute) {
    State& s = state();
    // Counts before comparing, so refuse_send:2 lets the first send through and refuses the
    // second. Refused sends count too.
    const bool refused = ++s.sends == s.config.refuse_send;
    const Object* object = object_of(event);
    // The event is only read here. It stays with the caller, who has to delete it whether the send
    // succeeded or not, and no queue holds it for later delivery.
    record("fluid_sequencer_send_at" +
           args({name_of(seq), to_string(time), to_string(absolute),
                 object ? object->event_text : "DANGLING", refused ? "REFUSED" : "ok"}));
    return refused ? -1 : 0;
}
FAKE_EXPORT void fluid_sequencer_remove_events(fluid_sequencer_t* seq, short source, short dest,
                                               int type) {
    // There is no queue to empty, so the arguments are all there is to check.
    record("fluid_sequencer_remove_events" +
           args({name_of(seq), to_string(source), to_string(dest), to_string(type)}));
}

// Events

FAKE_EXPORT fluid_event_t* new_fluid_event() {
    return make<fluid_event_t>("event", "new_fluid_event");
}
FAKE_EXPORT void delete_fluid_event(fluid_event_t* event) {
    destroy("delete_fluid_event", event);
}
FAKE_EXPORT void fluid_event_set_source(fluid_event_t* event, short src) {
    record("fluid_event_set_source" + args({name_of(event), to_string(src)}));
}
FAKE_EXPORT void fluid_event_set_dest(fluid_event_t* event, short dest) {
    record("fluid_event_set_dest" + args({name_of(event), to_string(dest)}));
}
// Key and velocity are short, so larger numbers are already narrowed when they get here: 70000
// arrives as 70000 - 65536 = 4464.
FAKE_EXPORT void fluid_event_noteon(fluid_event_t* event, int channel, short key, short vel) {
    fill(event, "noteon" + args({to_string(channel), to_string(key), to_string(vel)}));
}
FAKE_EXPORT void fluid_event_noteoff(fluid_event_t* event, int channel, short key) {
    fill(event, "noteoff" + args({to_string(channel), to_string(key)}));
}
FAKE_EXPORT void fluid_event_control_change(fluid_event_t* event, int channel, short control,
                                            int val) {
    // Only the controller number is narrowed to 16 bits; the value stays an int.
    fill(event, "cc" + args({to_string(channel), to_string(control), to_string(val)}));
}
#ifndef FAKE_OMIT_SOME
FAKE_EXPORT void fluid_event_pitch_bend(fluid_event_t* event, int channel, int val) {
    fill(event, "pitch_bend" + args({to_string(channel), to_string(val)}));
}
FAKE_SAME_SIGNATURE(fluid_event_pitch_bend);
#endif
FAKE_EXPORT void fluid_event_program_change(fluid_event_t* event, int channel, int program) {
    fill(event, "prog" + args({to_string(channel), to_string(program)}));
}
FAKE_EXPORT void fluid_event_program_select(fluid_event_t* event, int channel,
                                            unsigned int sfont_id, short bank, short preset) {
    // Bank and preset are 16-bit while the sound font id is a full unsigned int. The text uses the
    // command's word, select, and not the entry point's name.
    fill(event, "select" + args({to_string(channel), to_string(sfont_id), to_string(bank),
                                 to_string(preset)}));
}

// The three the worker binds for itself.

FAKE_EXPORT int fluid_synth_process(fluid_synth_t* synth, int len, int, float*[], int, float*[]) {
    State& s = state();
    record_process("fluid_synth_process" + args({name_of(synth), to_string(len)}));
    // Counts every call, although the journal folds them into one line, so fail_process:3 fails
    // the third call since configure and no other.
    return ++s.processes == s.config.fail_process ? -1 : 0;
}
FAKE_EXPORT fluid_audio_driver_t* new_fluid_audio_driver2(fluid_settings_t* settings,
                                                          AUDIO_CALLBACK callback, void* data) {
    // Checked apart from the kind "driver", so plain drivers can still be made while these fail.
    // null:driver stops both, because make looks that kind up below.
    if (state().config.null_constructor["driver2"]) {
        record("new_fluid_audio_driver2 " + name_of(settings) + " -> null");
        return nullptr;
    }
    auto* driver =
        make<fluid_audio_driver_t>("driver", "new_fluid_audio_driver2 " + name_of(settings));
    // If make returned null, no object is found and there is nothing to attach the callback to.
    if (Object* object = object_of(driver)) {
        object->callback = callback;
        object->callback_data = data;
    }
    return driver;
}
// The worker routes the library's messages while a live driver exists; nothing to journal.
using fluid_engine::LOG_FUNCTION;
FAKE_EXPORT LOG_FUNCTION fluid_set_log_function(int, LOG_FUNCTION, void*) {
    // Null tells the caller that no earlier log function was installed.
    return nullptr;
}
FAKE_EXPORT int fluid_synth_get_active_voice_count(fluid_synth_t* synth) {
    // Journaled, unlike the other getters, so a query between two process calls also splits their
    // run into two lines.
    record("fluid_synth_get_active_voice_count " + name_of(synth));
    return 0;
}

// C linkage drops the parameter types from the exported names, so a wrong signature would still
// load and go astray at the call. These checks turn it into a compile error. The two entry points
// that can be left out have theirs beside the definition, under the same condition.
FAKE_SAME_SIGNATURE(new_fluid_settings);
FAKE_SAME_SIGNATURE(delete_fluid_settings);
FAKE_SAME_SIGNATURE(fluid_settings_setint);
FAKE_SAME_SIGNATURE(fluid_settings_setnum);
FAKE_SAME_SIGNATURE(fluid_settings_setstr);
FAKE_SAME_SIGNATURE(new_fluid_synth);
FAKE_SAME_SIGNATURE(delete_fluid_synth);
FAKE_SAME_SIGNATURE(fluid_synth_sfload);
FAKE_SAME_SIGNATURE(fluid_synth_noteon);
FAKE_SAME_SIGNATURE(fluid_synth_noteoff);
FAKE_SAME_SIGNATURE(fluid_synth_cc);
FAKE_SAME_SIGNATURE(fluid_synth_pitch_bend);
FAKE_SAME_SIGNATURE(fluid_synth_program_change);
FAKE_SAME_SIGNATURE(fluid_synth_program_select);
FAKE_SAME_SIGNATURE(fluid_synth_set_gain);
FAKE_SAME_SIGNATURE(fluid_synth_get_gain);
FAKE_SAME_SIGNATURE(fluid_synth_get_polyphony);
FAKE_SAME_SIGNATURE(fluid_synth_get_internal_bufsize);
FAKE_SAME_SIGNATURE(fluid_synth_reverb_on);
FAKE_SAME_SIGNATURE(fluid_synth_set_reverb_group_roomsize);
FAKE_SAME_SIGNATURE(fluid_synth_set_reverb_group_damp);
FAKE_SAME_SIGNATURE(fluid_synth_set_reverb_group_width);
FAKE_SAME_SIGNATURE(fluid_synth_set_reverb_group_level);
FAKE_SAME_SIGNATURE(fluid_synth_chorus_on);
FAKE_SAME_SIGNATURE(fluid_synth_set_chorus_group_nr);
FAKE_SAME_SIGNATURE(fluid_synth_set_chorus_group_level);
FAKE_SAME_SIGNATURE(fluid_synth_set_chorus_group_speed);
FAKE_SAME_SIGNATURE(fluid_synth_set_chorus_group_type);
FAKE_SAME_SIGNATURE(new_fluid_audio_driver);
FAKE_SAME_SIGNATURE(delete_fluid_audio_driver);
FAKE_SAME_SIGNATURE(new_fluid_sequencer2);
FAKE_SAME_SIGNATURE(delete_fluid_sequencer);
FAKE_SAME_SIGNATURE(fluid_sequencer_register_fluidsynth);
FAKE_SAME_SIGNATURE(fluid_sequencer_register_client);
FAKE_SAME_SIGNATURE(fluid_sequencer_unregister_client);
FAKE_SAME_SIGNATURE(fluid_sequencer_get_tick);
FAKE_SAME_SIGNATURE(fluid_sequencer_get_time_scale);
FAKE_SAME_SIGNATURE(fluid_sequencer_get_use_system_timer);
FAKE_SAME_SIGNATURE(fluid_sequencer_send_at);
FAKE_SAME_SIGNATURE(fluid_sequencer_remove_events);
FAKE_SAME_SIGNATURE(new_fluid_event);
FAKE_SAME_SIGNATURE(delete_fluid_event);
FAKE_SAME_SIGNATURE(fluid_event_set_source);
FAKE_SAME_SIGNATURE(fluid_event_set_dest);
FAKE_SAME_SIGNATURE(fluid_event_noteon);
FAKE_SAME_SIGNATURE(fluid_event_noteoff);
FAKE_SAME_SIGNATURE(fluid_event_control_change);
FAKE_SAME_SIGNATURE(fluid_event_program_change);
FAKE_SAME_SIGNATURE(fluid_event_program_select);
FAKE_SAME_SIGNATURE(fluid_synth_process);
FAKE_SAME_SIGNATURE(new_fluid_audio_driver2);
FAKE_SAME_SIGNATURE(fluid_synth_get_active_voice_count);
FAKE_SAME_SIGNATURE(fluid_set_log_function);
