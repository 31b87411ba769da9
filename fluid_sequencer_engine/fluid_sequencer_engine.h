#pragma once
// FluidSequencerEngine: one synthesizer, its audio driver and a sequencer on the
// synthesizer's sample clock (one tick = one millisecond), driven by short text commands
// that run at once or are scheduled for a later instant.
//
// Threads: every operation is for one caller thread, the worker's main thread; each says so
// below. The library's audio driver thread renders from `synth` meanwhile, without taking
// `lock`; the library serialises calls on one synthesizer itself, and the render plays what
// the sequencer holds due (fluid_sequencer_process) under the sequencer's own lock, which
// schedule_commands_at and cancel_scheduled take too: the driver's callback can wait there on
// the main thread. start asks the sound server for the output's device name on a thread of
// its own, beside the SoundFont load, and waits for it before it returns.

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

    // Main thread. Stops, then builds the whole chain. False (and nothing loaded) when the library
    // file or the SoundFont does not exist; every other failure throws std::runtime_error with its
    // message and leaves the objects made so far in their fields until the next stop.
    bool start(std::optional<std::filesystem::path> sf2_path = std::nullopt);
    // Main thread. As start, with a synthesizer of `size` and no audio driver: for rendering
    // offline only, where opening an output (a JACK client, a sound server stream) would be
    // for nothing.
    bool load(const SynthSize& size);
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
    // `settings`, the library's status returned unchecked. The value is truncated toward zero
    // for _setting_int (a non-finite value is a ConversionError) and reduced to 32 bits as a
    // C int conversion does. Throws std::runtime_error when the
    // library has never been loaded; returns -1 without a call when there is no settings
    // object.
    int _setting_int(const std::string& name, double value);
    int _setting_num(const std::string& name, double value);
    int _setting_str(const std::string& name, const std::string& value);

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

    // Fields, in the order the constructor sets them.
    std::filesystem::path root;
    std::filesystem::path bin_dir;
    std::filesystem::path dll_path;
    std::filesystem::path sf2;
    std::filesystem::path soundfont_pref;
    std::filesystem::path audio_output_pref;
    std::filesystem::path audio_buffer_pref;
    std::vector<int> period_sizes;
    int period_size = 256;
    int periods = 4;
    std::string audio_device = "Speakers (Realtek(R) Audio)";
    // Set before start: the library's driver ("audio.driver") and the rate to play at instead of
    // the platform's own, for an output that has no device to name and sets its own rate (a
    // JACK server).
    struct DriverOverride {
        std::string driver;
        double sample_rate = 0.0;
    };
    std::optional<DriverOverride> driver_override;
    FluidApiPtr api;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* audio_driver = nullptr;
    fluid_sequencer_t* sequencer = nullptr;
    std::optional<short> synth_dest;
    std::optional<short> source_id;
    int sfid = -1;
    // The engine's lock, taken on the main thread by the operations that build, change or
    // command the chain; the driver's thread never takes it.
    std::recursive_mutex lock;
    // Registered with our own sequencer client on every start; a plain function, so it is
    // valid for every sequencer the engine ever makes.
    SEQUENCER_CALLBACK _callback_ref;
    std::optional<bool> p;
    const bool in_process = true;
    std::optional<int> synthesis_cores;

private:
    void read_preferences();
    // Under the lock: stops, takes the new SoundFont path if given, and tells whether both the
    // library and the SoundFont exist.
    bool stop_and_find_files(std::optional<std::filesystem::path> sf2_path);
    // Under the lock, after stop_and_find_files: the library binding, the settings, the
    // synthesizer with its SoundFont and the sequencer with both clients; throws as start.
    void build_chain(const SynthSize& size);
    // One line at once; runs only inside a batch that holds the lock.
    void _immediate(const std::string& line);
    void _immediate_set(const std::vector<std::string_view>& tokens);
    // Deletes an event through the binding that made it.
    struct EventDeleter {
        FluidApi* api = nullptr;
        void operator()(fluid_event_t* event) const { api->delete_fluid_event(event); }
    };
    using EventPtr = std::unique_ptr<fluid_event_t, EventDeleter>;

    // One scheduled event for the line, or none (nothing allocated) for a line that has no
    // scheduled form. Runs only inside a batch that holds the lock.
    EventPtr _event_from_command(const std::string& line);
    void fill_event(fluid_event_t* event, const std::vector<std::string_view>& tokens);
};

} // namespace fluid_engine
