/*
 * Opens the synthesizer library at run time and fills a FluidApi with its functions, so that the
 * engine can call the library through plain pointers. load_api() opens the library, then passes
 * the same FluidApi to one helper per family, and each helper looks its names up through
 * bind_entry_point(), which throws MissingEntryPoint at the first name it cannot find. A caller
 * therefore gets either a complete binding or an exception, and need not test single members for
 * null.
 */
#include "fluid_sequencer_engine/fluid_api.h"

#include <type_traits>

namespace fluid_engine {

// The message ends with the exact name looked up, so it shows which function the opened library
// lacks.
MissingEntryPoint::MissingEntryPoint(const std::string& name)
    : std::runtime_error("FluidSynth entry point not found: " + name) {}

// Binds the member named like the entry point, declared with the member's own type.
#define VELTRIC_BIND(api, name)                                                                    \
    (api).name = bind_entry_point<std::remove_pointer_t<decltype(FluidApi::name)>>(api, #name)

namespace {

// The macro makes the member, its type and the looked-up string from one token. A name that is not
// a FluidApi member fails to compile, but a wrong signature in the header is not noticed here,
// because the symbol is simply cast to it.
void bind_settings(FluidApi& a) {
    VELTRIC_BIND(a, new_fluid_settings);
    VELTRIC_BIND(a, delete_fluid_settings);
    VELTRIC_BIND(a, fluid_settings_setint);
    VELTRIC_BIND(a, fluid_settings_setnum);
    VELTRIC_BIND(a, fluid_settings_setstr);
}

void bind_synthesizer(FluidApi& a) {
    VELTRIC_BIND(a, new_fluid_synth);
    VELTRIC_BIND(a, delete_fluid_synth);
    VELTRIC_BIND(a, fluid_synth_sfload);
    VELTRIC_BIND(a, fluid_synth_noteon);
    VELTRIC_BIND(a, fluid_synth_noteoff);
    VELTRIC_BIND(a, fluid_synth_cc);
    VELTRIC_BIND(a, fluid_synth_pitch_bend);
    VELTRIC_BIND(a, fluid_synth_program_change);
    VELTRIC_BIND(a, fluid_synth_program_select);
    VELTRIC_BIND(a, fluid_synth_set_gain);
    VELTRIC_BIND(a, fluid_synth_get_gain);
    VELTRIC_BIND(a, fluid_synth_get_polyphony);
    VELTRIC_BIND(a, fluid_synth_get_internal_bufsize);
}

void bind_effects(FluidApi& a) {
    VELTRIC_BIND(a, fluid_synth_reverb_on);
    VELTRIC_BIND(a, fluid_synth_set_reverb_group_roomsize);
    VELTRIC_BIND(a, fluid_synth_set_reverb_group_damp);
    VELTRIC_BIND(a, fluid_synth_set_reverb_group_width);
    VELTRIC_BIND(a, fluid_synth_set_reverb_group_level);
    VELTRIC_BIND(a, fluid_synth_chorus_on);
    VELTRIC_BIND(a, fluid_synth_set_chorus_group_nr);
    VELTRIC_BIND(a, fluid_synth_set_chorus_group_level);
    VELTRIC_BIND(a, fluid_synth_set_chorus_group_speed);
    VELTRIC_BIND(a, fluid_synth_set_chorus_group_depth);
    VELTRIC_BIND(a, fluid_synth_set_chorus_group_type);
}

void bind_audio_driver(FluidApi& a) {
    VELTRIC_BIND(a, new_fluid_audio_driver);
    VELTRIC_BIND(a, delete_fluid_audio_driver);
}

void bind_sequencer(FluidApi& a) {
    VELTRIC_BIND(a, new_fluid_sequencer2);
    VELTRIC_BIND(a, delete_fluid_sequencer);
    VELTRIC_BIND(a, fluid_sequencer_register_fluidsynth);
    VELTRIC_BIND(a, fluid_sequencer_register_client);
    VELTRIC_BIND(a, fluid_sequencer_unregister_client);
    VELTRIC_BIND(a, fluid_sequencer_get_tick);
    VELTRIC_BIND(a, fluid_sequencer_get_time_scale);
    VELTRIC_BIND(a, fluid_sequencer_get_use_system_timer);
    VELTRIC_BIND(a, fluid_sequencer_send_at);
    VELTRIC_BIND(a, fluid_sequencer_remove_events);
}

void bind_events(FluidApi& a) {
    VELTRIC_BIND(a, new_fluid_event);
    VELTRIC_BIND(a, delete_fluid_event);
    VELTRIC_BIND(a, fluid_event_set_source);
    VELTRIC_BIND(a, fluid_event_set_dest);
    VELTRIC_BIND(a, fluid_event_noteon);
    VELTRIC_BIND(a, fluid_event_noteoff);
    VELTRIC_BIND(a, fluid_event_control_change);
    VELTRIC_BIND(a, fluid_event_pitch_bend);
    VELTRIC_BIND(a, fluid_event_program_change);
    VELTRIC_BIND(a, fluid_event_program_select);
}

void bind_callbacks_and_log(FluidApi& a) {
    VELTRIC_BIND(a, fluid_synth_get_active_voice_count);
    VELTRIC_BIND(a, fluid_synth_process);
    VELTRIC_BIND(a, new_fluid_audio_driver2);
    VELTRIC_BIND(a, fluid_set_log_function);
}

} // namespace

// Until the return, `api` is the only owner: if a lookup throws, the half-filled binding goes with
// it, together with its reference to the library.
FluidApiPtr load_api(const std::filesystem::path& dll_path) {
    auto api = std::make_shared<FluidApi>();
    // Must come before the first helper: with no library set, bind_entry_point() treats each name
    // as missing and would report new_fluid_settings, the first one looked up.
    api->library = platform::DynamicLibrary::open(dll_path);
    FluidApi& a = *api;

    // Family by family, in a fixed order, so a library that lacks several entry points is
    // always reported by the same (first) missing name.
    bind_settings(a);
    // For example, a library lacking both fluid_synth_cc and new_fluid_event is reported by
    // fluid_synth_cc, since this family is bound before the events.
    bind_synthesizer(a);
    bind_effects(a);
    bind_audio_driver(a);
    bind_sequencer(a);
    bind_events(a);
    // Bound last, so that a library lacking several entry points is reported by the first
    // missing name of the families above, as it always has been.
    bind_callbacks_and_log(a);
    return api;
}

#undef VELTRIC_BIND

} // namespace fluid_engine
