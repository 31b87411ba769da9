#include "diagnostic_core/latency.h"

#include "diagnostic_core/engine_start.h"
#include "diagnostic_core/engine_teardown.h"
#include "diagnostic_core/latency_probe.h"
#include "diagnostic_core/latency_timing.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/stall_watch.h"
#include "diagnostic_core/trial.h"
#include "diagnostic_core/trial_stats.h"
#include "diagnostic_core/workload.h"
#include "diagnostic_records/trial_ladder.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/audio_outputs.h"
#include "platform/clock.h"
#include "platform/jack_client.h"
#include "platform/jack_port_latency.h"
#include "platform/monitor_capture.h"
#include "platform/process_control.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace diagnostic {

namespace {

// The standard kit's side stick on the drum channel (workload.h): a one-shot click.
constexpr int DRUM_CHANNEL = 9;
constexpr int CLICK_KEY = 37;
constexpr int CLICK_VELOCITY = 127;
constexpr int ALL_SOUND_OFF = 120;
// The note sounds this long after its first sample, then every voice of the channel is cut:
// a click, so that the next note can follow soon and the whole stays within a few seconds.
constexpr double CLICK_SECONDS = 0.005;
// Quiet on both sides before each key, then a gap drawn from this range: keys at uneven
// moments fall anywhere within a period.
constexpr double MIN_GAP_SECONDS = 0.02;
constexpr double MAX_GAP_SECONDS = 0.09;
// The driver plays this long before the first key, and must start calling back within the
// longer wait.
constexpr double WARM_UP_SECONDS = 0.3;
constexpr double FIRST_CALLBACK_SECONDS = 2.0;
// How often the main thread looks at the monitor and the callback.
constexpr double STEP_SECONDS = 0.002;
// The time to connect to the server and open the record stream.
constexpr double MONITOR_OPEN_SECONDS = 3.0;
// A driver that stops calling back this long while the notes play has lost its output.
constexpr double SILENT_DRIVER_SECONDS = 1.0;
constexpr const char* JACK_WATCH_CLIENT = "veltric-latency-watch";

class NotePlayer {
public:
    NotePlayer(fluid_engine::FluidSequencerEngine& engine, const LatencyRequest& request, int rate)
        : engine_(engine), request_(request), rate_(rate),
          probe_(engine.api()->fluid_synth_process, engine.synth(), rate), finder_(rate) {}

    // Closes the driver on every way out, watched: a driver whose output went away cannot be
    // left for the engine's teardown, which would wait on it unwatched.
    LatencyOutcome play(const std::string& device) {
        try {
            return play_notes(device);
        } catch (...) {
            if (watch_) {
                close_driver();
            }
            throw;
        }
    }

private:
    LatencyOutcome play_notes(const std::string& device);
    // Nothing else sounds: every channel silenced, no reverb or chorus tail.
    void silence_workload();
    // Opens what hears the notes: the server's client through JACK, else the output's monitor;
    // the outcome when the monitor is refused.
    std::optional<LatencyOutcome> open_listener(const std::string& device);
    // Opens the driver at the asked buffer and plays until it has called back and warmed up;
    // throws when the output went away.
    void start_driver();
    // Waits until our output and the monitor have been quiet a while; false when they stay loud.
    bool wait_for_quiet();
    // Strikes note `note`, cuts it once sounded and times it; none when it never arrived.
    std::optional<NoteTiming> time_click(int note);
    // The figures of the notes, at the buffer they played through.
    LatencyRecord summarised(const std::vector<NoteTiming>& notes,
                             const std::map<int, int>& cycles) const;
    // Reads the monitor (or waits) until `until`; throws when the output went away.
    void pump(double until);
    void cut_note() { engine_.cc(ALL_SOUND_OFF, 0, DRUM_CHANNEL); }
    LatencyOutcome missing(const std::string& reason) {
        cut_note();
        close_driver();
        return {std::nullopt, reason};
    }
    void close_driver();

    fluid_engine::FluidSequencerEngine& engine_;
    LatencyRequest request_;
    int rate_;
    LatencyProbe probe_;
    OnsetFinder finder_;
    std::unique_ptr<platform::MonitorCapture> monitor_;
    std::unique_ptr<platform::JackClient> jack_;
    std::unique_ptr<StallWatch> watch_;
    std::uint64_t calls_seen_ = 0;
    double calls_moved_at_ = 0.0;
    std::string jack_name_;       // the driver's client name through JACK
    std::optional<int> declared_; // the playback latency the JACK server declares, in frames
};

void NotePlayer::pump(double until) {
    if (monitor_) {
        const bool alive = monitor_->read_until(until, [this](const platform::MonitorBlock& b) {
            finder_.add(b.peaks, b.frames, b.first_played_at, b.device_seconds);
        });
        if (!alive) {
            throw std::runtime_error(OUTPUT_WENT_AWAY);
        }
    } else {
        const double left = until - platform::monotonic_seconds();
        if (left > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(left));
        }
        if (jack_ && jack_->shut_down()) {
            throw std::runtime_error(OUTPUT_WENT_AWAY);
        }
    }
    const double now = platform::monotonic_seconds();
    if (const std::uint64_t calls = probe_.calls().load(std::memory_order_acquire);
        calls != calls_seen_) {
        calls_seen_ = calls;
        calls_moved_at_ = now;
    } else if (calls_seen_ > 0 && now - calls_moved_at_ >= SILENT_DRIVER_SECONDS) {
        // FluidSynth's PulseAudio thread ends for good when its connection dies.
        throw std::runtime_error(OUTPUT_WENT_AWAY);
    }
}

void NotePlayer::close_driver() {
    watch_->begin();
    engine_.close_audio_driver();
    watch_->end();
}

void NotePlayer::silence_workload() {
    Workload(engine_).release();
    engine_.api()->fluid_synth_reverb_on(engine_.synth(), -1, 0);
    engine_.api()->fluid_synth_chorus_on(engine_.synth(), -1, 0);
}

std::optional<LatencyOutcome> NotePlayer::open_listener(const std::string& device) {
    if (request_.jack) {
        jack_ = platform::JackClient::open(JACK_WATCH_CLIENT);
        // A name of its own, so that its ports are found among other workers' clients.
        jack_name_ = "veltric-notes-" + std::to_string(std::random_device()() % 1000000);
        engine_.set_str_setting("audio.jack.id", jack_name_);
        engine_.set_int_setting("audio.jack.autoconnect", 1);
        return std::nullopt;
    }
    try {
        monitor_ =
            platform::MonitorCapture::open(platform::resolve_output_device(device),
                                           platform::monotonic_seconds() + MONITOR_OPEN_SECONDS);
    } catch (const platform::MonitorUnavailable& refused) {
        return LatencyOutcome{std::nullopt, refused.what()};
    }
    if (monitor_->sample_rate() <= 0) {
        return LatencyOutcome{std::nullopt, platform::MONITOR_REFUSED};
    }
    finder_ = OnsetFinder(monitor_->sample_rate());
    return std::nullopt;
}

void NotePlayer::start_driver() {
    engine_.set_int_setting("audio.period-size", request_.buffer);
    engine_.set_int_setting("audio.periods", PERIODS);

    auto* const new_driver = engine_.api()->new_fluid_audio_driver2;
    // The driver's thread is blocked in the sound server and cannot be joined.
    watch_ = std::make_unique<StallWatch>(
        probe_.calls(), request_.on_stall ? request_.on_stall : [] {
            try {
                emit_error(OUTPUT_WENT_AWAY);
            } catch (...) {
                // The exit status is all that is left.
            }
            std::_Exit(1);
        });
    watch_->begin();
    engine_.replace_audio_driver(new_driver(engine_.settings(), &LatencyProbe::callback, &probe_));
    watch_->end();
    if (engine_.audio_driver() == nullptr) {
        throw std::runtime_error(OUTPUT_WENT_AWAY);
    }

    const double opened = platform::monotonic_seconds();
    while (probe_.calls().load(std::memory_order_acquire) == 0) {
        if (platform::monotonic_seconds() - opened >= FIRST_CALLBACK_SECONDS) {
            close_driver();
            throw std::runtime_error(OUTPUT_WENT_AWAY);
        }
        pump(platform::monotonic_seconds() + STEP_SECONDS);
    }
    pump(platform::monotonic_seconds() + WARM_UP_SECONDS);
}

bool NotePlayer::wait_for_quiet() {
    const double quiet_by = platform::monotonic_seconds() + NOTE_ARRIVAL_SECONDS;
    while (platform::monotonic_seconds() - probe_.last_sound_at() < ONSET_QUIET_SECONDS ||
           (monitor_ && !finder_.quiet_for(ONSET_QUIET_SECONDS))) {
        if (platform::monotonic_seconds() >= quiet_by) {
            return false;
        }
        pump(platform::monotonic_seconds() + STEP_SECONDS);
    }
    return true;
}

std::optional<NoteTiming> NotePlayer::time_click(int note) {
    NoteTiming timing;
    probe_.arm(note);
    timing.key_at = platform::monotonic_seconds();
    engine_.noteon(DRUM_CHANNEL, CLICK_KEY, CLICK_VELOCITY);
    bool cut = false;
    std::optional<double> heard;
    while (!cut || !heard) {
        pump(platform::monotonic_seconds() + STEP_SECONDS);
        const double now = platform::monotonic_seconds();
        if (const std::optional<double> ours = probe_.onset_of(note)) {
            timing.ours_at = *ours;
            if (!cut && now >= *ours + CLICK_SECONDS) {
                cut_note();
                cut = true;
            }
            if (declared_) {
                // The server plays the cycle's buffer its declared latency after the cycle.
                heard = *ours + static_cast<double>(*declared_) / rate_;
            } else if (const auto onset = finder_.first_since(timing.key_at)) {
                heard = onset->played_at;
                timing.device_seconds = onset->device_seconds;
            }
        }
        if (!heard && now - timing.key_at >= NOTE_ARRIVAL_SECONDS) {
            return std::nullopt;
        }
    }
    timing.heard_at = *heard;
    return timing;
}

LatencyRecord NotePlayer::summarised(const std::vector<NoteTiming>& notes,
                                     const std::map<int, int>& cycles) const {
    // Through JACK the buffer is the cycle the server played, which PipeWire's JACK keeps at its
    // graph's quantum whatever buffer size it announces; through PulseAudio it is ours.
    const auto most =
        std::max_element(cycles.begin(), cycles.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const int buffer = request_.jack ? most->first : request_.buffer;
    return summarise_latency(
        notes, buffer, request_.jack ? std::nullopt : std::optional<int>(PULSE_DRIVER_PERIODS),
        request_.jack ? THROUGH_JACK_PORTS : THROUGH_MONITOR);
}

LatencyOutcome NotePlayer::play_notes(const std::string& device) {
    silence_workload();
    if (std::optional<LatencyOutcome> refused = open_listener(device)) {
        return std::move(*refused);
    }
    start_driver();
    if (request_.jack) {
        // Read once the driver's ports are connected: the server declares the latency of the
        // ports it plays to.
        const auto latency = platform::jack_playback_latency(jack_name_);
        if (!latency) {
            return missing("the JACK server connected Veltric's outputs to no playback port");
        }
        declared_ = latency->frames;
    }

    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> gap(MIN_GAP_SECONDS, MAX_GAP_SECONDS);
    std::vector<NoteTiming> notes;
    std::map<int, int> cycles; // callbacks of each size that carried a note's first sample
    for (int note = 0; note < LATENCY_NOTES; ++note) {
        if (!wait_for_quiet()) {
            return missing(OUTPUT_NOT_QUIET);
        }
        pump(platform::monotonic_seconds() + gap(random));
        const std::optional<NoteTiming> timing = time_click(note);
        if (!timing) {
            return missing(NOTE_NEVER_ARRIVED);
        }
        notes.push_back(*timing);
        ++cycles[probe_.onset_frames()];
    }
    close_driver();
    return {summarised(notes, cycles), ""};
}

} // namespace

LatencyOutcome measure_latency(fluid_engine::FluidSequencerEngine& engine,
                               const std::string& device, const LatencyRequest& request) {
    const int rate =
        engine.driver_override() ? static_cast<int>(engine.driver_override()->sample_rate) : RATE;
    NotePlayer player(engine, request, rate);
    return player.play(device);
}

LatencyReport run_latency(const std::filesystem::path& root, const std::filesystem::path& soundfont,
                          const std::string& device, const LatencyRequest& request) {
    fluid_engine::FluidSequencerEngine engine(root, std::vector<int>(SIZES.begin(), SIZES.end()));
    engine.set_audio_device(device);
    engine.set_soundfont(soundfont);
    LatencyReport report;
    report.started_at = platform::wall_seconds();
    report.output = device;
    report.buffer = request.buffer;
    report.sample_rate = RATE;
    if (request.jack) {
        // Asked first: whether a server runs, and at which buffer and rate.
        const std::unique_ptr<platform::JackClient> jack =
            platform::JackClient::open(JACK_WATCH_CLIENT);
        require_jack_buffer(*jack, request.buffer);
        engine.set_driver_override({"jack", static_cast<double>(jack->sample_rate())});
        report.sample_rate = jack->sample_rate();
        report.output = "the JACK server " + platform::jack_server_name();
    }
    EngineTeardown teardown(engine, platform::request_timer_resolution());
    platform::raise_process_priority();

    load_for_own_drivers(engine);
    Workload(engine).set_up();
    emit_progress({LATENCY_PROGRESS, {}, {}});
    LatencyOutcome outcome = measure_latency(engine, device, request);
    report.latency = std::move(outcome.figure);
    if (!report.latency) {
        report.latency_not_measured = outcome.reason;
    }
    teardown.run();
    report.finished_at = platform::wall_seconds();
    return report;
}

} // namespace diagnostic
