#pragma once
// FluidSequencerEngine: one synthesizer, its audio driver and a sequencer on the
// synthesizer's sample clock (one tick = one millisecond), driven by short text commands
// that run at once or are scheduled for a later instant.
//
// Threads: every operation is for one caller thread, the worker's main thread; each says so
// below. The audio driver's thread renders from synth() meanwhile, without taking the
// engine's lock; the library serialises calls on one synthesizer itself, and the render plays what
// the sequencer holds due (fluid_sequencer_process) under the sequencer's own lock, which
// schedule_commands_at and cancel_scheduled take too: the driver's callback can wait there on
// the main thread. start and load_for_output ask the sound server for the output's device
// name on a thread of their own, beside the SoundFont load, and wait for it before they return.

#include "fluid_sequencer_engine/command_text.h"
#include "fluid_sequencer_engine/engine_limits.h"
#include "fluid_sequencer_engine/fluid_api.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluid_engine {

// Synthesis threads for a system with `logical_processors` (absent when unknown, counted as
// 1): half of them, rounded down, at least 1 and at most 4.
int synthesis_cores_for(std::optional<int> logical_processors);

class FluidSequencerEngine {
public:
    // Set before a load: the library's driver ("audio.driver") and the rate to play at instead
    // of the platform's own, for an output that has no device to name and sets its own rate (a
    // JACK server).
    struct DriverOverride {
        std::string driver;
        double sample_rate = 0.0;
    };

    // Main thread. Sets the fields and reads the three optional preference files; no library
    // call.
    FluidSequencerEngine(std::filesystem::path root, std::filesystem::path soundfont_pref,
                         std::filesystem::path audio_output_pref,
                         std::filesystem::path audio_buffer_pref, std::vector<int> period_sizes);
    // Main thread. An engine that reads no preference file: its caller (the worker, a test, a
    // bench) sets the output and the SoundFont itself.
    FluidSequencerEngine(std::filesystem::path root, std::vector<int> period_sizes);

    // Main thread. A running engine is stopped: its driver thread must not outlive the
    // synthesizer.
    ~FluidSequencerEngine();
    FluidSequencerEngine(const FluidSequencerEngine&) = delete;
    FluidSequencerEngine& operator=(const FluidSequencerEngine&) = delete;

    // Main thread, before a load: what the next load uses. The library below the root stands
    // until set_library names another file (the tests' stand-in).
    void set_soundfont(std::filesystem::path path);
    void set_audio_device(std::string name);
    void set_driver_override(DriverOverride choice);
    void set_library(std::filesystem::path path);

    // Main thread. Stops, then loads the chain for the selected output and opens the library's
    // own driver on it. False (and nothing loaded) when the library file or the SoundFont does not
    // exist; every other failure throws std::runtime_error with its message and leaves the objects
    // made so far in the engine until the next stop.
    bool start(std::optional<std::filesystem::path> sf2_path = std::nullopt);
    // Main thread. As start without the driver: the settings name the selected output, and the
    // caller opens a driver of its own on settings() and hands it to replace_audio_driver. No
    // driver (no JACK client, no sound server stream) exists before that one.
    bool load_for_output(std::optional<std::filesystem::path> sf2_path = std::nullopt);
    // Main thread. As load_for_output, with a synthesizer of `size` and no output named: for
    // rendering offline only.
    bool load_offline(const SynthSize& size);
    // Main thread. Releases every library object in reverse order of creation, the driver
    // (and with it its thread) first; safe in any state.
    void stop();

    // The audio driver is the engine's in every state: whoever opened it (start, or the
    // worker's trials with a callback of their own), it is closed here, by a replacement or
    // by stop. Both take the engine lock; deleting a driver waits for its callback thread.
    // Main thread, never the driver's own.
    void close_audio_driver();
    // Closes the current driver, if any, and keeps `driver` (may be null) in its place.
    void replace_audio_driver(fluid_audio_driver_t* driver);

    // Main thread. Readings of the running chain in a fixed key order; empty when not
    // running.
    nlohmann::ordered_json diagnostics();
    // Main thread. The sequencer's current tick (milliseconds of rendered audio), 0 without
    // a sequencer.
    long long now_ms();

    // Main thread, before the driver that should read it is made. One library setting on
    // settings(), the library's status returned unchecked. The value is truncated toward zero
    // for set_int_setting (a non-finite value is a ConversionError) and reduced to 32 bits as
    // a C int conversion does. Throws std::runtime_error when the library has never been
    // loaded; returns -1 without a call when there is no settings object.
    int set_int_setting(const std::string& name, double value);
    int set_num_setting(const std::string& name, double value);
    int set_str_setting(const std::string& name, const std::string& value);

    // Main thread. Command lines executed at once, in order, under the lock. A ConversionError ends
    // the batch at its line; the lines before it have taken effect.
    void commands(const std::vector<std::string>& lines);
    void command(const std::string& line);
    // Main thread. Schedules the lines for the instant `at_perf` (platform::monotonic_seconds())
    // on the sequencer; every line gets the same target tick. Each fluid_sequencer_send_at
    // takes the sequencer's lock, which a live driver's render takes too. Throws std::runtime_error
    // on a refused event (earlier ones stay scheduled) and for a non-finite instant.
    void schedule_commands_at(const std::vector<std::string>& lines, double at_perf);
    // Main thread. Withdraws every pending event from our client to the synthesizer
    // (fluid_sequencer_remove_events, under the sequencer's lock as schedule_commands_at).
    void cancel_scheduled();

    // Main thread. Convenience lines; every argument is truncated toward zero first.
    void program(double n, double channel = 0, double bank = 0);
    void cc(double control, double value, double channel = 0);
    void noteon(double channel, double note, double velocity);
    void noteoff(double channel, double note);
    // Main thread. Switches reverb and, when on, sets room size, damp, width and level for `amount`
    // (0..100, clamped).
    void reverb(bool enabled, double amount = 45);

    // Main thread. What the next load uses: the preferences' or the setters' values, kept
    // across stops.
    const std::filesystem::path& soundfont() const { return sf2_; }
    const std::string& audio_device() const { return audio_device_; }
    const std::filesystem::path& library_path() const { return dll_path_; }
    const std::optional<DriverOverride>& driver_override() const { return driver_override_; }
    int period_size() const { return period_size_; }
    int periods() const { return periods_; }

    // Main thread. The chain, borrowed: the worker renders from synth() and opens its drivers
    // on settings(); each is null outside a load, and a stop or the next load ends them. The
    // binding of the last load that got that far stays after a stop (absent before any).
    const FluidApiPtr& api() const { return api_; }
    fluid_settings_t* settings() const { return settings_; }
    fluid_synth_t* synth() const { return synth_; }
    fluid_audio_driver_t* audio_driver() const { return audio_driver_; }
    // The loaded SoundFont's id (-1 while none is) and the sequencer's two clients: the
    // synthesizer, destination of every scheduled event, and our own, their source.
    int sfid() const { return sfid_; }
    std::optional<short> synth_dest() const { return synth_dest_; }
    std::optional<short> source_id() const { return source_id_; }
    // The threads given to "synth.cpu-cores" by the last load that reached its settings;
    // kept after stop.
    std::optional<int> synthesis_cores() const { return synthesis_cores_; }
    // Main thread. True from a start that succeeded to the next stop: the chain plays through
    // the library's own driver.
    bool running() const { return running_; }

private:
    void read_preferences();
    // Under the lock: stops, takes the new SoundFont path if given, and tells whether both the
    // library and the SoundFont exist.
    bool stop_and_find_files(std::optional<std::filesystem::path> sf2_path);
    // Under the lock, after stop_and_find_files: the library binding, the settings, the
    // synthesizer with its SoundFont and the sequencer with both clients; throws as start.
    void build_chain(const SynthSize& size);
    void build_settings(const SynthSize& size);
    void build_sequencer();
    // Under the lock, on a loaded chain: the library's own driver, rendering from synth_.
    void open_audio_driver();
    // One line at once; runs only inside a batch that holds the lock.
    void execute_now(const std::string& line);
    void execute_now_set(const std::vector<std::string_view>& tokens);
    // Deletes an event through the binding that made it.
    struct EventDeleter {
        FluidApi* api = nullptr;
        void operator()(fluid_event_t* event) const { api->delete_fluid_event(event); }
    };
    using EventPtr = std::unique_ptr<fluid_event_t, EventDeleter>;

    // One scheduled event for the line, or none (nothing allocated) for a line that has no
    // scheduled form. Runs only inside a batch that holds the lock.
    EventPtr scheduled_event(const std::string& line);
    void fill_event(fluid_event_t* event, const std::vector<std::string_view>& tokens);

    // In the order the constructor sets them.
    std::filesystem::path root_;
    std::filesystem::path bin_dir_;
    std::filesystem::path dll_path_;
    std::filesystem::path sf2_;
    std::filesystem::path soundfont_pref_;
    std::filesystem::path audio_output_pref_;
    std::filesystem::path audio_buffer_pref_;
    std::vector<int> period_sizes_;
    int period_size_ = 256;
    int periods_ = 4;
    std::string audio_device_ = "Speakers (Realtek(R) Audio)";
    std::optional<DriverOverride> driver_override_;
    FluidApiPtr api_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* audio_driver_ = nullptr;
    fluid_sequencer_t* sequencer_ = nullptr;
    std::optional<short> synth_dest_;
    std::optional<short> source_id_;
    int sfid_ = -1;
    // The engine's lock, taken on the main thread by the operations that build, change or
    // command the chain; the driver's thread never takes it.
    std::recursive_mutex lock_;
    // Registered with our own sequencer client on every load; a plain function, so it is
    // valid for every sequencer the engine ever makes.
    SEQUENCER_CALLBACK sequencer_callback_;
    bool running_ = false;
    std::optional<int> synthesis_cores_;
};

} // namespace fluid_engine
