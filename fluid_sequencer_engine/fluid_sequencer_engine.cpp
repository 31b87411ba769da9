/*
 * Builds, owns and tears down a FluidSynth chain: library binding, settings, synthesizer with its
 * SoundFont, sequencer and, for live sound, an audio driver. start() goes through
 * load_for_output() and then opens the driver, while load_offline() builds the same chain without
 * one. Both first stop whatever was there and return false when the library or SoundFont file is
 * missing; later failures throw. The raw handles are shared by all methods and freed only through
 * api_, in an order that stop() fixes. The recursive lock lets the methods that take it call each
 * other.
 */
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

// Copies the char8_t units one by one into chars, so the library and the error texts get UTF-8
// whatever the platform's native path encoding is.
std::string utf8_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The error_code overload does not throw on a file system error: a path that cannot be examined
// counts as missing, and loading then returns false.
bool something_exists_at(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The sequencer must count milliseconds: a tick is used as a millisecond everywhere.
constexpr double EXPECTED_TIME_SCALE = 1000.0;
// With this tolerance a scale of 999.9995 passes and 1000.01 is refused.
constexpr double TIME_SCALE_TOLERANCE = 0.001;

} // namespace

// Half the logical processors of the whole system, 1 to 4: the other half stays for the
// audio driver thread and the rest of the computer.
int synthesis_cores_for(std::optional<int> logical_processors) {
    // For example, 6 processors give 3 cores, and 16 give 8, which is cut to 4. An unknown count
    // is taken as 1, whose half is 0 in integer division and is raised to 1.
    return std::clamp(logical_processors.value_or(1) / 2, 1, 4);
}

// bin_dir_ is built from root_, and dll_path_ from bin_dir_. Members are initialized in the order
// the class declares them, so the header must keep these three in that order.
FluidSequencerEngine::FluidSequencerEngine(std::filesystem::path root_dir,
                                           std::filesystem::path soundfont_preference,
                                           std::filesystem::path output_preference,
                                           std::filesystem::path buffer_preference,
                                           std::vector<int> allowed_period_sizes)
    : root_(std::move(root_dir)), bin_dir_(library_directory(root_)),
      dll_path_(bin_dir_ / library_file_name()), sf2_(root_ / "runtime" / "GeneralUser-GS.sf2"),
      soundfont_pref_(std::move(soundfont_preference)),
      audio_output_pref_(std::move(output_preference)),
      audio_buffer_pref_(std::move(buffer_preference)),
      period_sizes_(std::move(allowed_period_sizes)), sequencer_callback_(&ignore_sequencer_event) {
    // Runs after the defaults are set, so that a stored preference can replace them.
    read_preferences();
}

// The three empty paths make read_preferences() return at once, so the default SoundFont, device
// and buffer sizes stay.
FluidSequencerEngine::FluidSequencerEngine(std::filesystem::path root_dir,
                                           std::vector<int> allowed_period_sizes)
    : FluidSequencerEngine(std::move(root_dir), {}, {}, {}, std::move(allowed_period_sizes)) {}

// Each reader may return nothing, and then the value already in place stays. The early return
// needs all three paths empty; with only some empty, the readers are still called with those too.
void FluidSequencerEngine::read_preferences() {
    if (audio_buffer_pref_.empty() && soundfont_pref_.empty() && audio_output_pref_.empty()) {
        return; // an engine without preference files
    }
    if (const auto buffer = read_buffer_preference(audio_buffer_pref_, period_sizes_)) {
        period_size_ = buffer->period_size;
        periods_ = buffer->periods;
    }
    if (auto soundfont = read_soundfont_preference(soundfont_pref_)) {
        sf2_ = std::move(*soundfont);
    }
    if (auto device = read_output_preference(audio_output_pref_)) {
        audio_device_ = std::move(*device);
    }
}

// Takes effect at the next load: a synthesizer already built keeps the SoundFont it has.
void FluidSequencerEngine::set_soundfont(std::filesystem::path path) {
    sf2_ = std::move(path);
}

void FluidSequencerEngine::set_audio_device(std::string name) {
    audio_device_ = std::move(name);
}

// An override replaces both the driver name and the sample rate when the settings are next built,
// and it makes load_for_output() skip the output device altogether.
void FluidSequencerEngine::set_driver_override(DriverOverride choice) {
    driver_override_ = std::move(choice);
}

void FluidSequencerEngine::set_library(std::filesystem::path path) {
    dll_path_ = std::move(path);
}

// After an exception running_ is still false, because stop() cleared it first. The parts built so
// far stay in their members, where the next stop() or the destructor frees them.
bool FluidSequencerEngine::start(std::optional<std::filesystem::path> sf2_path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!load_for_output(std::move(sf2_path))) {
        return false;
    }
    open_audio_driver();
    running_ = true;
    return true;
}

bool FluidSequencerEngine::load_for_output(std::optional<std::filesystem::path> sf2_path) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!stop_and_find_files(std::move(sf2_path))) {
        return false;
    }
    // Asking the sound server which device the label names takes tens of milliseconds: it is
    // asked on a thread of its own while the library opens and the SoundFont loads, and only
    // a driver needs the answer. The future waits for it on every way out.
    std::future<std::string> device =
        driver_override_ ? std::async(std::launch::deferred, [] { return std::string(); })
                         : std::async(std::launch::async | std::launch::deferred,
                                      platform::resolve_output_device, audio_device_);
    build_chain(SynthSize{});
    // The device can be set only now, since build_chain() creates settings_, and it must be set
    // before the driver is created from those settings. get() blocks until the lookup has
    // answered. With an override it is not called, so the deferred placeholder never runs.
    if (!driver_override_) {
        set_str_setting(audio_driver_choice().device_setting, device.get());
    }
    return true;
}

// Needs a chain that load_for_output() has built, since it uses api_, settings_ and synth_
// unchecked. It takes no lock itself; start() holds it.
void FluidSequencerEngine::open_audio_driver() {
    // From here on the driver's own thread renders from the synthesizer.
    audio_driver_ = api_->new_fluid_audio_driver(settings_, synth_);
    if (audio_driver_ == nullptr) {
        throw std::runtime_error(driver_override_ ? "FluidSynth " + driver_override_->driver +
                                                        " driver creation failed"
                                                  : std::string(audio_driver_choice().failure));
    }
}

// Opens no driver and leaves running_ false. The sequencer advances only with rendered audio, so
// its time stands still until the caller renders from the synthesizer.
bool FluidSequencerEngine::load_offline(const SynthSize& size) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!stop_and_find_files(std::nullopt)) {
        return false;
    }
    build_chain(size);
    return true;
}

// The old chain is gone even when this returns false. A given SoundFont path is also kept for
// later loads, whether or not the file exists.
bool FluidSequencerEngine::stop_and_find_files(std::optional<std::filesystem::path> sf2_path) {
    stop();
    if (sf2_path) {
        sf2_ = std::move(*sf2_path);
    }
    return something_exists_at(dll_path_) && something_exists_at(sf2_);
}

void FluidSequencerEngine::build_chain(const SynthSize& size) {
    // Drops the previous binding, so the objects made through it must already be deleted; stop()
    // has done that. If loading throws, api_ keeps the old binding.
    api_ = load_api(dll_path_);
    build_settings(size);

    FluidApi& a = *api_;
    // The synthesizer takes its sample rate, polyphony and core count from the settings when it is
    // created, so build_settings() has to come first.
    synth_ = a.new_fluid_synth(settings_);
    if (synth_ == nullptr) {
        throw std::runtime_error("FluidSynth synth creation failed");
    }
    // The last argument makes the library reassign the channels' presets from the new SoundFont.
    // The result is its id, or a negative number on failure.
    sfid_ = a.fluid_synth_sfload(synth_, utf8_text(sf2_).c_str(), 1);
    if (sfid_ < 0) {
        throw std::runtime_error("Could not load SoundFont: " + utf8_text(sf2_));
    }
    build_sequencer();
}

void FluidSequencerEngine::build_settings(const SynthSize& size) {
    settings_ = api_->new_fluid_settings();
    if (settings_ == nullptr) {
        throw std::runtime_error("FluidSynth settings creation failed");
    }
    const AudioDriverChoice& driver = audio_driver_choice();
    // Results are not checked: a setting the library rejects keeps the library's default.
    set_num_setting("synth.sample-rate",
                    driver_override_ ? driver_override_->sample_rate : double(SAMPLE_RATE));
    set_int_setting("synth.polyphony", size.polyphony);
    synthesis_cores_ = synthesis_cores_for(platform::logical_processor_count());
    set_int_setting("synth.cpu-cores", *synthesis_cores_);
    // The library has both effects on by default, so they are switched off explicitly.
    set_int_setting("synth.chorus.active", 0);
    set_int_setting("synth.reverb.active", 0);
    set_str_setting("audio.driver", driver_override_ ? driver_override_->driver : driver.driver);
    // The driver buffers about period size times periods: 256 frames in 4 periods, for example,
    // are 1024 frames, or some 23 ms at 44100 frames per second.
    set_int_setting("audio.period-size", period_size_);
    set_int_setting("audio.periods", periods_);
    // Only a larger synthesizer names its channels: the trials' keeps the library's default.
    if (size.midi_channels != DEFAULT_MIDI_CHANNELS) {
        set_int_setting("synth.midi-channels", size.midi_channels);
    }
    if (!size.realtime_threads) {
        set_int_setting("audio.realtime-prio", 0);
    }
}

void FluidSequencerEngine::build_sequencer() {
    FluidApi& a = *api_;
    // Not on the system timer: the sequencer advances with the rendered audio.
    sequencer_ = a.new_fluid_sequencer2(0);
    if (sequencer_ == nullptr) {
        throw std::runtime_error("FluidSynth sequencer creation failed");
    }
    // Asks the library back instead of relying on the argument above: on the system timer, event
    // times would no longer follow the rendered audio.
    if (a.fluid_sequencer_get_use_system_timer(sequencer_) != 0) {
        throw std::runtime_error("FluidSynth sequencer unexpectedly uses the system timer");
    }
    const double scale = a.fluid_sequencer_get_time_scale(sequencer_);
    // Written so that a NaN scale fails too.
    if (!(std::fabs(scale - EXPECTED_TIME_SCALE) <= TIME_SCALE_TOLERANCE)) {
        throw std::runtime_error("Unexpected FluidSynth sequencer time scale: " +
                                 base::shortest_text(scale));
    }
    synth_dest_ = a.fluid_sequencer_register_fluidsynth(sequencer_, synth_);
    source_id_ = a.fluid_sequencer_register_client(sequencer_, "Orvalis Scheduled Accompaniment",
                                                   sequencer_callback_, nullptr);
    // A refused registration gives a negative id. The id is stored all the same, which is why
    // stop() tests its sign before unregistering.
    if (*synth_dest_ < 0 || *source_id_ < 0) {
        throw std::runtime_error("FluidSynth sequencer client registration failed");
    }
}

FluidSequencerEngine::~FluidSequencerEngine() {
    // The body runs before the members are destroyed, so api_ still holds the library while the
    // handles are deleted.
    stop();
}

// Clearing the pointer makes a second call harmless, so stop() can follow an explicit close.
void FluidSequencerEngine::close_audio_driver() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (audio_driver_ != nullptr) {
        api_->delete_fluid_audio_driver(audio_driver_);
        audio_driver_ = nullptr;
    }
}

// Takes ownership of `driver`, which is later deleted through api_ and so must come from the same
// binding. It must not be the current driver, which is deleted first. Null leaves the engine
// without one.
void FluidSequencerEngine::replace_audio_driver(fluid_audio_driver_t* driver) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    close_audio_driver();
    audio_driver_ = driver;
}

// Also cleans up a half-built chain, since each handle is tested and then cleared. api_ itself
// stays set, so the library remains loaded after a stop.
void FluidSequencerEngine::stop() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!api_) {
        running_ = false;
        return;
    }
    FluidApi& a = *api_;
    // The driver goes first: its thread renders from the synthesizer and drives the
    // sequencer.
    close_audio_driver();
    if (sequencer_ != nullptr) {
        if (source_id_ && synth_dest_) {
            a.fluid_sequencer_remove_events(sequencer_, *source_id_, *synth_dest_, FLUID_SEQ_ANY);
        }
        // The synthesizer's own client goes with the sequencer.
        if (source_id_ && *source_id_ >= 0) {
            a.fluid_sequencer_unregister_client(sequencer_, *source_id_);
        }
        a.delete_fluid_sequencer(sequencer_);
        sequencer_ = nullptr;
    }
    // Only after the sequencer, which has the synthesizer registered as a client; the settings go
    // last, because the synthesizer was built on them.
    if (synth_ != nullptr) {
        a.delete_fluid_synth(synth_);
        synth_ = nullptr;
    }
    if (settings_ != nullptr) {
        a.delete_fluid_settings(settings_);
        settings_ = nullptr;
    }
    synth_dest_.reset();
    source_id_.reset();
    sfid_ = -1;
    running_ = false;
}

// Reads the values from the library at each call, in a fixed key order. Without a complete chain
// the result is an empty object, not null.
nlohmann::ordered_json FluidSequencerEngine::diagnostics() {
    nlohmann::ordered_json readings = nlohmann::ordered_json::object();
    if (!api_ || synth_ == nullptr || sequencer_ == nullptr) {
        return readings;
    }
    FluidApi& a = *api_;
    readings["use_system_timer"] = a.fluid_sequencer_get_use_system_timer(sequencer_);
    readings["time_scale"] = a.fluid_sequencer_get_time_scale(sequencer_);
    readings["sequencer_tick"] = a.fluid_sequencer_get_tick(sequencer_);
    readings["synth_polyphony"] = a.fluid_synth_get_polyphony(synth_);
    readings["synth_internal_bufsize"] = a.fluid_synth_get_internal_bufsize(synth_);
    readings["synth_gain"] = static_cast<double>(a.fluid_synth_get_gain(synth_));
    return readings;
}

// The tick can be returned as milliseconds because build_sequencer() refuses any scale other than
// 1000 ticks per second.
long long FluidSequencerEngine::now_ms() {
    if (!api_ || sequencer_ == nullptr) {
        return 0;
    }
    return api_->fluid_sequencer_get_tick(sequencer_);
}

// The setters tell two states apart: before any library was loaded they throw, while after stop(),
// when the binding remains but the settings are gone, they return -1.
int FluidSequencerEngine::set_int_setting(const std::string& name, double value) {
    if (!api_) {
        throw std::runtime_error("FluidSynth is not loaded: cannot set " + name);
    }
    const int converted = truncate_to_c_int(value);
    if (settings_ == nullptr) {
        return -1; // the library's own answer for a missing settings object
    }
    return api_->fluid_settings_setint(settings_, name.c_str(), converted);
}

int FluidSequencerEngine::set_num_setting(const std::string& name, double value) {
    if (!api_) {
        throw std::runtime_error("FluidSynth is not loaded: cannot set " + name);
    }
    if (settings_ == nullptr) {
        return -1;
    }
    return api_->fluid_settings_setnum(settings_, name.c_str(), value);
}

int FluidSequencerEngine::set_str_setting(const std::string& name, const std::string& value) {
    if (!api_) {
        throw std::runtime_error("FluidSynth is not loaded: cannot set " + name);
    }
    if (settings_ == nullptr) {
        return -1;
    }
    return api_->fluid_settings_setstr(settings_, name.c_str(), value.c_str());
}

} // namespace fluid_engine
