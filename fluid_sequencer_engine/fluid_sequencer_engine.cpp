#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "fluid_sequencer_engine/engine_limits.h"

#include "base/number_text.h"
#include "fluid_sequencer_engine/engine_platform.h"
#include "fluid_sequencer_engine/preferences.h"
#include "platform/audio_outputs.h"
#include "platform/system_facts.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <stdexcept>
#include <system_error>

namespace fluid_engine {

namespace {

// Our own sequencer client only marks the source of scheduled events; it receives nothing
// it needs to act on.
void ignore_sequencer_event(unsigned int, fluid_event_t*, fluid_sequencer_t*, void*) {}

std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool something_exists_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The sequencer must count milliseconds: a tick is used as a millisecond everywhere.
constexpr double EXPECTED_TIME_SCALE = 1000.0;
constexpr double TIME_SCALE_TOLERANCE = 0.001;

} // namespace

// Half the logical processors of the whole system, 1 to 4: the other half stays for the
// audio driver thread and the rest of the computer.
int synthesis_cores_for(std::optional<int> logical_processors) {
    return std::clamp(logical_processors.value_or(1) / 2, 1, 4);
}

FluidSequencerEngine::FluidSequencerEngine(std::filesystem::path root_dir,
                                           std::filesystem::path soundfont_preference,
                                           std::filesystem::path output_preference,
                                           std::filesystem::path buffer_preference,
                                           std::vector<int> allowed_period_sizes)
    : root(std::move(root_dir)), bin_dir(library_directory(root)),
      dll_path(bin_dir / library_file_name()), sf2(root / "runtime" / "GeneralUser-GS.sf2"),
      soundfont_pref(std::move(soundfont_preference)),
      audio_output_pref(std::move(output_preference)),
      audio_buffer_pref(std::move(buffer_preference)),
      period_sizes(std::move(allowed_period_sizes)), _callback_ref(&ignore_sequencer_event) {
    read_preferences();
}

FluidSequencerEngine::FluidSequencerEngine(std::filesystem::path root_dir,
                                           std::vector<int> allowed_period_sizes)
    : FluidSequencerEngine(std::move(root_dir), {}, {}, {}, std::move(allowed_period_sizes)) {}

void FluidSequencerEngine::read_preferences() {
    if (audio_buffer_pref.empty() && soundfont_pref.empty() && audio_output_pref.empty()) {
        return; // an engine without preference files
    }
    if (const auto buffer = read_buffer_preference(audio_buffer_pref, period_sizes)) {
        period_size = buffer->period_size;
        periods = buffer->periods;
    }
    if (auto soundfont = read_soundfont_preference(soundfont_pref)) {
        sf2 = std::move(*soundfont);
    }
    if (auto device = read_output_preference(audio_output_pref)) {
        audio_device = std::move(*device);
    }
}

bool FluidSequencerEngine::start(std::optional<std::filesystem::path> sf2_path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!stop_and_find_files(std::move(sf2_path))) {
        return false;
    }
    // Asking the sound server which device the label names takes tens of milliseconds: it is
    // asked on a thread of its own while the library opens and the SoundFont loads, and only
    // the driver needs the answer. The future waits for it on every way out.
    std::future<std::string> device =
        driver_override ? std::async(std::launch::deferred, [] { return std::string(); })
                        : std::async(std::launch::async | std::launch::deferred,
                                     platform::resolve_output_device, audio_device);
    build_chain(SynthSize{});

    const AudioDriverChoice& driver = audio_driver_choice();
    if (!driver_override) {
        _setting_str(driver.device_setting, device.get());
    }
    // From here on the driver's own thread renders from the synthesizer.
    audio_driver = api->new_fluid_audio_driver(settings, synth);
    if (audio_driver == nullptr) {
        throw std::runtime_error(driver_override ? "FluidSynth " + driver_override->driver +
                                                       " driver creation failed"
                                                 : std::string(driver.failure));
    }
    p = true;
    return true;
}

bool FluidSequencerEngine::load(const SynthSize& size) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!stop_and_find_files(std::nullopt)) {
        return false;
    }
    build_chain(size);
    return true;
}

bool FluidSequencerEngine::stop_and_find_files(std::optional<std::filesystem::path> sf2_path) {
    stop();
    if (sf2_path) {
        sf2 = std::move(*sf2_path);
    }
    return something_exists_at(dll_path) && something_exists_at(sf2);
}

void FluidSequencerEngine::build_chain(const SynthSize& size) {
    api = load_api(dll_path);
    FluidApi& a = *api;

    settings = a.new_fluid_settings();
    if (settings == nullptr) {
        throw std::runtime_error("FluidSynth settings creation failed");
    }
    const AudioDriverChoice& driver = audio_driver_choice();
    // Results are not checked: a setting the library rejects keeps the library's default.
    _setting_num("synth.sample-rate",
                 driver_override ? driver_override->sample_rate : double(SAMPLE_RATE));
    _setting_int("synth.polyphony", size.polyphony);
    synthesis_cores = synthesis_cores_for(platform::logical_processor_count());
    _setting_int("synth.cpu-cores", *synthesis_cores);
    _setting_int("synth.chorus.active", 0);
    _setting_int("synth.reverb.active", 0);
    _setting_str("audio.driver", driver_override ? driver_override->driver : driver.driver);
    _setting_int("audio.period-size", period_size);
    _setting_int("audio.periods", periods);
    // Only a larger synthesizer names its channels: the trials' keeps the library's default.
    if (size.midi_channels != DEFAULT_MIDI_CHANNELS) {
        _setting_int("synth.midi-channels", size.midi_channels);
    }
    if (!size.realtime_threads) {
        _setting_int("audio.realtime-prio", 0);
    }

    synth = a.new_fluid_synth(settings);
    if (synth == nullptr) {
        throw std::runtime_error("FluidSynth synth creation failed");
    }
    sfid = a.fluid_synth_sfload(synth, utf8_text(sf2).c_str(), 1);
    if (sfid < 0) {
        throw std::runtime_error("Could not load SoundFont: " + utf8_text(sf2));
    }

    // Not on the system timer: the sequencer advances with the rendered audio.
    sequencer = a.new_fluid_sequencer2(0);
    if (sequencer == nullptr) {
        throw std::runtime_error("FluidSynth sequencer creation failed");
    }
    if (a.fluid_sequencer_get_use_system_timer(sequencer) != 0) {
        throw std::runtime_error("FluidSynth sequencer unexpectedly uses the system timer");
    }
    const double scale = a.fluid_sequencer_get_time_scale(sequencer);
    // Written so that a NaN scale fails too.
    if (!(std::fabs(scale - EXPECTED_TIME_SCALE) <= TIME_SCALE_TOLERANCE)) {
        throw std::runtime_error("Unexpected FluidSynth sequencer time scale: " +
                                 base::shortest_text(scale));
    }
    synth_dest = a.fluid_sequencer_register_fluidsynth(sequencer, synth);
    source_id = a.fluid_sequencer_register_client(sequencer, "Orvalis Scheduled Accompaniment",
                                                  _callback_ref, nullptr);
    if (*synth_dest < 0 || *source_id < 0) {
        throw std::runtime_error("FluidSynth sequencer client registration failed");
    }
}

FluidSequencerEngine::~FluidSequencerEngine() {
    stop();
}

void FluidSequencerEngine::close_audio_driver() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (audio_driver != nullptr) {
        api->delete_fluid_audio_driver(audio_driver);
        audio_driver = nullptr;
    }
}

void FluidSequencerEngine::replace_audio_driver(fluid_audio_driver_t* driver) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    close_audio_driver();
    audio_driver = driver;
}

void FluidSequencerEngine::stop() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!api) {
        p.reset();
        return;
    }
    FluidApi& a = *api;
    // The driver goes first: its thread renders from the synthesizer and drives the
    // sequencer.
    close_audio_driver();
    if (sequencer != nullptr) {
        if (source_id && synth_dest) {
            a.fluid_sequencer_remove_events(sequencer, *source_id, *synth_dest, FLUID_SEQ_ANY);
        }
        // The synthesizer's own client goes with the sequencer.
        if (source_id && *source_id >= 0) {
            a.fluid_sequencer_unregister_client(sequencer, *source_id);
        }
        a.delete_fluid_sequencer(sequencer);
        sequencer = nullptr;
    }
    if (synth != nullptr) {
        a.delete_fluid_synth(synth);
        synth = nullptr;
    }
    if (settings != nullptr) {
        a.delete_fluid_settings(settings);
        settings = nullptr;
    }
    synth_dest.reset();
    source_id.reset();
    sfid = -1;
    p.reset();
}

nlohmann::ordered_json FluidSequencerEngine::diagnostics() {
    nlohmann::ordered_json readings = nlohmann::ordered_json::object();
    if (!api || synth == nullptr || sequencer == nullptr) {
        return readings;
    }
    FluidApi& a = *api;
    readings["use_system_timer"] = a.fluid_sequencer_get_use_system_timer(sequencer);
    readings["time_scale"] = a.fluid_sequencer_get_time_scale(sequencer);
    readings["sequencer_tick"] = a.fluid_sequencer_get_tick(sequencer);
    readings["synth_polyphony"] = a.fluid_synth_get_polyphony(synth);
    readings["synth_internal_bufsize"] = a.fluid_synth_get_internal_bufsize(synth);
    readings["synth_gain"] = static_cast<double>(a.fluid_synth_get_gain(synth));
    return readings;
}

long long FluidSequencerEngine::now_ms() {
    if (!api || sequencer == nullptr) {
        return 0;
    }
    return api->fluid_sequencer_get_tick(sequencer);
}

int FluidSequencerEngine::_setting_int(const std::string& name, double value) {
    if (!api) {
        throw std::runtime_error("FluidSynth is not loaded: cannot set " + name);
    }
    const int converted = truncate_to_c_int(value);
    if (settings == nullptr) {
        return -1; // the library's own answer for a missing settings object
    }
    return api->fluid_settings_setint(settings, name.c_str(), converted);
}

int FluidSequencerEngine::_setting_num(const std::string& name, double value) {
    if (!api) {
        throw std::runtime_error("FluidSynth is not loaded: cannot set " + name);
    }
    if (settings == nullptr) {
        return -1;
    }
    return api->fluid_settings_setnum(settings, name.c_str(), value);
}

int FluidSequencerEngine::_setting_str(const std::string& name, const std::string& value) {
    if (!api) {
        throw std::runtime_error("FluidSynth is not loaded: cannot set " + name);
    }
    if (settings == nullptr) {
        return -1;
    }
    return api->fluid_settings_setstr(settings, name.c_str(), value.c_str());
}

} // namespace fluid_engine
