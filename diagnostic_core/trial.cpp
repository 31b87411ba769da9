#include "diagnostic_core/trial.h"

#include "diagnostic_core/callback_recorder.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/trial_stats.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/sound_server_facts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace diagnostic {

namespace {

// Ends the run when the library waits on a sound server that no longer answers: writes the
// error record and ends the worker process, whose driver thread cannot be joined. The
// process is disposable; the supervisor reads the record and says the run could not finish.
[[noreturn]] void end_run_on_stalled_output() {
    try {
        emit_error(OUTPUT_STOPPED_RESPONDING);
    } catch (...) {
        // The exit status is all that is left.
    }
    std::_Exit(1);
}

// What the live driver calls back: the trial's recorder, with a count of the callbacks that
// the stall watch may read from its own thread at any time.
struct CountedCallback {
    CallbackRecorder& recorder;
    std::atomic<std::uint64_t> calls{0};

    static int callback(void* data, int frames, int nfx, float* fx[], int nout, float* out[]) {
        auto* self = static_cast<CountedCallback*>(data);
        self->calls.fetch_add(1, std::memory_order_relaxed);
        return CallbackRecorder::callback(&self->recorder, frames, nfx, fx, nout, out);
    }
};

// Watches the calls that wait on the sound server (creating and deleting the live driver)
// from a thread of its own, on real time: one that has gone on for OUTPUT_STALL_SECONDS with
// no callback in that time ends the run. Callbacks still coming mean the output is alive.
class StallWatch {
public:
    explicit StallWatch(const CountedCallback& callbacks)
        : callbacks_(callbacks), thread_([this] { watch(); }) {}
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    ~StallWatch() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    // Main thread, around one watched call.
    void begin() {
        const std::lock_guard<std::mutex> lock(mutex_);
        watching_ = true;
        began_ = Clock::now();
    }
    void end() {
        const std::lock_guard<std::mutex> lock(mutex_);
        watching_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto POLL = std::chrono::milliseconds(250);

    void watch() {
        const auto stall = std::chrono::duration<double>(OUTPUT_STALL_SECONDS);
        std::unique_lock<std::mutex> lock(mutex_);
        std::uint64_t seen = callbacks_.calls.load(std::memory_order_relaxed);
        auto quiet_since = Clock::now();
        while (!finished_) {
            wake_.wait_for(lock, POLL);
            const auto now = Clock::now();
            if (const std::uint64_t calls = callbacks_.calls.load(std::memory_order_relaxed);
                calls != seen) {
                seen = calls;
                quiet_since = now;
            }
            // Holding the lock: the main thread cannot leave the call and carry on logging.
            if (watching_ && !finished_ && now - began_ >= stall && now - quiet_since >= stall) {
                end_run_on_stalled_output();
            }
        }
    }

    const CountedCallback& callbacks_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool watching_ = false;
    bool finished_ = false;
    Clock::time_point began_;
    std::thread thread_; // last: starts once the members above exist
};

// Deletes the live driver if the trial is left by a failure while it exists: its callback
// points at the trial's recorder, which dies with the trial. Deleting it goes under the stall
// watch.
class LiveDriverGuard {
public:
    LiveDriverGuard(fluid_engine::FluidSequencerEngine& engine, StallWatch& watch)
        : engine_(engine), watch_(watch) {}
    LiveDriverGuard(const LiveDriverGuard&) = delete;
    LiveDriverGuard& operator=(const LiveDriverGuard&) = delete;
    ~LiveDriverGuard() { close(); }

    void close() {
        watch_.begin();
        engine_.close_audio_driver();
        watch_.end();
    }

private:
    fluid_engine::FluidSequencerEngine& engine_;
    StallWatch& watch_;
};

void sleep_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

TrialRunner::TrialRunner(fluid_engine::FluidSequencerEngine& engine, TrialTimings timings)
    : engine_(engine), timings_(timings), workload_(engine),
      process_(fluid_engine::_bind<fluid_engine::fluid_synth_process_fn>(*engine.api,
                                                                         "fluid_synth_process")),
      new_driver_(fluid_engine::_bind<fluid_engine::new_fluid_audio_driver2_fn>(
          *engine.api, "new_fluid_audio_driver2")),
      voice_count_(fluid_engine::_bind<fluid_engine::fluid_synth_get_active_voice_count_fn>(
          *engine.api, "fluid_synth_get_active_voice_count")),
      reports_(*engine.api) {}

void TrialRunner::set_up_workload() {
    workload_.set_up();
}

int TrialRunner::active_voices() const {
    return voice_count_(engine_.synth);
}

void TrialRunner::offline_phase(TrialMeasurements& m, bool free_voices) {
    const bool held = m.stage == Stage::sustain;
    // The same two buffers serve as effects and output buffers of every block, and only the
    // render call is timed.
    const int period_size = m.period_size;
    std::vector<float> left(static_cast<std::size_t>(period_size));
    std::vector<float> right(static_cast<std::size_t>(period_size));
    std::array<float*, 2> buffers{left.data(), right.data()};
    const auto clear = [&] {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    };
    const auto render = [&] {
        return process_(engine_.synth, period_size, 2, buffers.data(), 2, buffers.data());
    };
    const auto failed = [](int result) {
        if (result != 0) {
            throw std::runtime_error("SoundFont audio rendering failed.");
        }
    };
    // Silenced voices return to the synthesizer only with the next block it renders: a chord
    // of more than half the voice limit finds its voices only after one untimed block.
    const auto next_chord = [&](int phase) {
        workload_.release();
        if (free_voices) {
            clear();
            failed(render());
        }
        workload_.strike(m.notes, phase);
    };
    next_chord(0);
    m.peak_voices = active_voices();
    const auto clock = timings_.clock;
    const double offline_end = clock() + timings_.offline_seconds;
    int block = 0;
    while (clock() < offline_end) {
        clear();
        const double start = clock();
        const int result = render();
        const double end = clock();
        failed(result);
        if (block >= OFFLINE_UNTIMED_BLOCKS) {
            m.offline_durations.push_back(end - start);
        }
        ++block;
        if (block % OFFLINE_CHORD_BLOCKS == 0 && !held) {
            next_chord((block / OFFLINE_CHORD_BLOCKS) % 3);
            m.peak_voices = std::max(m.peak_voices, active_voices());
            std::this_thread::yield();
        }
    }
}

double TrialRunner::offline_median_percent(int period_size, int notes) {
    TrialMeasurements m;
    m.period_size = period_size;
    m.notes = notes;
    m.stage = Stage::polyphony;
    offline_phase(m, true);
    workload_.release();
    const double budget = static_cast<double>(period_size) / RATE;
    return round_to(percentile(m.offline_durations, 0.5) / budget * 100.0, 2);
}

TrialRecord TrialRunner::run(int period_size, int notes, Stage stage, double seconds) {
    const bool held = stage == Stage::sustain;
    TrialMeasurements m;
    m.period_size = period_size;
    m.notes = notes;
    m.stage = stage;
    offline_phase(m, false);
    const auto clock = timings_.clock;

    // Live phase.
    engine_._setting_int("audio.period-size", period_size);
    engine_._setting_int("audio.periods", PERIODS);
    workload_.release();
    workload_.strike(notes, 0);

    const double live_length = stage == Stage::buffer ? seconds : timings_.live_seconds;
    CallbackRecorder recorder(process_, engine_.synth,
                              callback_capacity(live_length, timings_.chord_interval_seconds),
                              timings_.clock);
    recorder.arm(clock() + timings_.warm_up_seconds);
    CountedCallback counted{recorder};
    StallWatch watch(counted);
    LiveDriverGuard guard(engine_, watch);
    live_usage_.reset();
    const platform::UsageSnapshot usage_before = platform::usage_snapshot();
    reports_.open();
    watch.begin();
    engine_.replace_audio_driver(
        new_driver_(engine_.settings, &CountedCallback::callback, &counted));
    watch.end();
    m.driver_open = engine_.audio_driver != nullptr;
    if (m.driver_open && !sound_server_asked_) {
        // In the warm-up: the recorder is not armed yet, and the worker's stream plays.
        sound_server_asked_ = true;
        sound_server_ = platform::sound_server_facts();
    }
    if (m.driver_open) {
        const double deadline = clock() + live_length;
        int phase = 0;
        while (clock() < deadline) {
            if (!held) {
                workload_.release();
                workload_.strike(notes, phase % 3, true);
            }
            ++phase;
            m.peak_voices = std::max(m.peak_voices, active_voices());
            sleep_seconds(timings_.chord_interval_seconds);
        }
        guard.close();
        live_usage_ =
            platform::usage_between(usage_before, platform::usage_snapshot(), own_processes_);
    }
    reports_.close();
    output_lost_ = m.driver_open && reports_.output_lost();

    recorder.collect(m);
    // A driver that could not open has no callbacks and no callback errors; the library's
    // words for why went to the standard error only.
    if (m.driver_open) {
        reports_.collect(m);
    }
    if (const auto scheduling = recorder.audio_thread_scheduling();
        scheduling && scheduling->known && audio_thread_realtime_ != false) {
        audio_thread_realtime_ = scheduling->realtime;
    }
    return build_trial_record(m);
}

} // namespace diagnostic
