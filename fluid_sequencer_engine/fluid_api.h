#pragma once
// The synthesizer library's entry points, bound at run time. The library is opened by path
// and never linked, and none of its headers is included: the handle types and the C
// signatures below are our own declarations of its public API (FluidSynth 2.x), with the
// exact argument widths the library uses (short, unsigned int, float versus double).

#include "platform/dynamic_library.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
struct fluid_settings_t;
struct fluid_synth_t;
struct fluid_audio_driver_t;
struct fluid_sequencer_t;
struct fluid_event_t;
}

namespace fluid_engine {

// The library's success status.
inline constexpr int FLUID_OK = 0;
// Event-type wildcard for fluid_sequencer_remove_events.
inline constexpr int FLUID_SEQ_ANY = -1;

// A sequencer client callback: time (ticks), event, sequencer, user data. (Not "_CALLBACK":
// a name of an underscore and a capital is reserved to the compiler and its library.)
using SEQUENCER_CALLBACK = void (*)(unsigned int time, fluid_event_t* event, fluid_sequencer_t* seq,
                                    void* data);

// The audio function of new_fluid_audio_driver2: user data, frame count, effects buffer
// count and buffers, output buffer count and buffers; returns 0 on success.
using AUDIO_CALLBACK = int (*)(void* data, int len, int nfx, float* fx[], int nout, float* out[]);

// A log printer, the library's fluid_log_function_t: level, message, user data.
using LOG_FUNCTION = void (*)(int level, const char* message, void* data);

// The signatures of the entry points the check's callbacks and drivers use, named so that a
// recorder, a bench or the stand-in library can declare them once.
using fluid_synth_process_fn = int(fluid_synth_t*, int len, int nfx, float* fx[], int nout,
                                   float* out[]);
using new_fluid_audio_driver2_fn = fluid_audio_driver_t*(fluid_settings_t*, AUDIO_CALLBACK func,
                                                         void* data);
using fluid_synth_get_active_voice_count_fn = int(fluid_synth_t*);
using fluid_set_log_function_fn = LOG_FUNCTION(int level, LOG_FUNCTION function, void* data);

// One member per bound entry point, named as the entry point, with its C signature.
struct FluidApi {
    // Keeps the loaded library referenced by this binding.
    std::shared_ptr<platform::DynamicLibrary> library;

    // Settings
    fluid_settings_t* (*new_fluid_settings)() = nullptr;
    void (*delete_fluid_settings)(fluid_settings_t*) = nullptr;
    int (*fluid_settings_setint)(fluid_settings_t*, const char* name, int value) = nullptr;
    int (*fluid_settings_setnum)(fluid_settings_t*, const char* name, double value) = nullptr;
    int (*fluid_settings_setstr)(fluid_settings_t*, const char* name, const char* value) = nullptr;

    // Synthesizer
    fluid_synth_t* (*new_fluid_synth)(fluid_settings_t*) = nullptr;
    void (*delete_fluid_synth)(fluid_synth_t*) = nullptr;
    int (*fluid_synth_sfload)(fluid_synth_t*, const char* filename, int reset_presets) = nullptr;
    int (*fluid_synth_noteon)(fluid_synth_t*, int chan, int key, int vel) = nullptr;
    int (*fluid_synth_noteoff)(fluid_synth_t*, int chan, int key) = nullptr;
    int (*fluid_synth_cc)(fluid_synth_t*, int chan, int ctrl, int val) = nullptr;
    int (*fluid_synth_pitch_bend)(fluid_synth_t*, int chan, int val) = nullptr;
    int (*fluid_synth_program_change)(fluid_synth_t*, int chan, int program) = nullptr;
    int (*fluid_synth_program_select)(fluid_synth_t*, int chan, int sfont_id, int bank,
                                      int preset) = nullptr;
    void (*fluid_synth_set_gain)(fluid_synth_t*, float gain) = nullptr;
    float (*fluid_synth_get_gain)(fluid_synth_t*) = nullptr;
    int (*fluid_synth_get_polyphony)(fluid_synth_t*) = nullptr;
    int (*fluid_synth_get_internal_bufsize)(fluid_synth_t*) = nullptr;
    fluid_synth_get_active_voice_count_fn* fluid_synth_get_active_voice_count = nullptr;
    // Renders one block into the caller's buffers (the audio callback's work).
    fluid_synth_process_fn* fluid_synth_process = nullptr;

    // Effects (group -1 means every effect group)
    int (*fluid_synth_reverb_on)(fluid_synth_t*, int fx_group, int on) = nullptr;
    int (*fluid_synth_set_reverb_group_roomsize)(fluid_synth_t*, int fx_group,
                                                 double value) = nullptr;
    int (*fluid_synth_set_reverb_group_damp)(fluid_synth_t*, int fx_group, double value) = nullptr;
    int (*fluid_synth_set_reverb_group_width)(fluid_synth_t*, int fx_group, double value) = nullptr;
    int (*fluid_synth_set_reverb_group_level)(fluid_synth_t*, int fx_group, double value) = nullptr;
    int (*fluid_synth_chorus_on)(fluid_synth_t*, int fx_group, int on) = nullptr;
    int (*fluid_synth_set_chorus_group_nr)(fluid_synth_t*, int fx_group, int value) = nullptr;
    int (*fluid_synth_set_chorus_group_level)(fluid_synth_t*, int fx_group, double value) = nullptr;
    int (*fluid_synth_set_chorus_group_speed)(fluid_synth_t*, int fx_group, double value) = nullptr;
    int (*fluid_synth_set_chorus_group_depth)(fluid_synth_t*, int fx_group, double value) = nullptr;
    int (*fluid_synth_set_chorus_group_type)(fluid_synth_t*, int fx_group, int value) = nullptr;

    // Audio driver
    fluid_audio_driver_t* (*new_fluid_audio_driver)(fluid_settings_t*, fluid_synth_t*) = nullptr;
    void (*delete_fluid_audio_driver)(fluid_audio_driver_t*) = nullptr;
    // A driver that calls our own audio function instead of rendering the synthesizer itself.
    new_fluid_audio_driver2_fn* new_fluid_audio_driver2 = nullptr;

    // Sequencer (client ids are the library's fluid_seq_id_t, a short)
    fluid_sequencer_t* (*new_fluid_sequencer2)(int use_system_timer) = nullptr;
    void (*delete_fluid_sequencer)(fluid_sequencer_t*) = nullptr;
    short (*fluid_sequencer_register_fluidsynth)(fluid_sequencer_t*, fluid_synth_t*) = nullptr;
    short (*fluid_sequencer_register_client)(fluid_sequencer_t*, const char* name,
                                             SEQUENCER_CALLBACK callback, void* data) = nullptr;
    void (*fluid_sequencer_unregister_client)(fluid_sequencer_t*, short id) = nullptr;
    unsigned int (*fluid_sequencer_get_tick)(fluid_sequencer_t*) = nullptr;
    double (*fluid_sequencer_get_time_scale)(fluid_sequencer_t*) = nullptr;
    int (*fluid_sequencer_get_use_system_timer)(fluid_sequencer_t*) = nullptr;
    int (*fluid_sequencer_send_at)(fluid_sequencer_t*, fluid_event_t*, unsigned int time,
                                   int absolute) = nullptr;
    void (*fluid_sequencer_remove_events)(fluid_sequencer_t*, short source, short dest,
                                          int type) = nullptr;

    // Events
    fluid_event_t* (*new_fluid_event)() = nullptr;
    void (*delete_fluid_event)(fluid_event_t*) = nullptr;
    void (*fluid_event_set_source)(fluid_event_t*, short src) = nullptr;
    void (*fluid_event_set_dest)(fluid_event_t*, short dest) = nullptr;
    void (*fluid_event_noteon)(fluid_event_t*, int channel, short key, short vel) = nullptr;
    void (*fluid_event_noteoff)(fluid_event_t*, int channel, short key) = nullptr;
    void (*fluid_event_control_change)(fluid_event_t*, int channel, short control,
                                       int val) = nullptr;
    void (*fluid_event_pitch_bend)(fluid_event_t*, int channel, int val) = nullptr;
    void (*fluid_event_program_change)(fluid_event_t*, int channel, int program) = nullptr;
    void (*fluid_event_program_select)(fluid_event_t*, int channel, unsigned int sfont_id,
                                       short bank, short preset) = nullptr;

    // Logging
    fluid_set_log_function_fn* fluid_set_log_function = nullptr;
};

using FluidApiPtr = std::shared_ptr<FluidApi>;

// The entry point `name` is not exported by the library.
class MissingEntryPoint : public std::runtime_error {
public:
    explicit MissingEntryPoint(const std::string& name);
};

// Opens the library at `dll_path` and binds the 55 entry points family by family (settings,
// synthesizer, effects, audio driver, sequencer, events, then the callbacks' and the log's
// four). Throws std::runtime_error with the loader's message when the library cannot be opened, or
// MissingEntryPoint naming the first entry point that is not exported.
FluidApiPtr load_api(const std::filesystem::path& dll_path);

// Binds one more entry point on an open binding, declared with the function type Fn
// (e.g. bind_entry_point<int()>(api, "fake_fluid_live_objects") for the stand-in library's
// controls). Throws MissingEntryPoint when the library does not export it.
template <class Fn> Fn* bind_entry_point(FluidApi& api, const char* name) {
    const platform::DynamicLibrary::Symbol symbol =
        api.library ? api.library->symbol(name) : nullptr;
    if (symbol == nullptr) {
        throw MissingEntryPoint(name);
    }
    return reinterpret_cast<Fn*>(symbol);
}

} // namespace fluid_engine
