#include "diagnostic_core/trial.h"

#include "diagnostic_core/callback_recorder.h"
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/stall_watch.h"
#include "diagnostic_core/trial_stats.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/sound_server_facts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace diagnostic {

namespace {

// Ends the run when the library waits on a sound server that no longer answers: writes the
// error record and ends the worker process, whose driver thread cannot be joined. The
// process is disposable; the supervisor reads the record and says the run could not finish.
// Runs on the stall watch's thread, the one append to the progress log that is not the main
// thread's: the main thread is blocked in the watched call, and cannot leave it to log while
// the watch holds its lock, so the two never append at once.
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

// Untimed blocks rendered at most for silenced voices to return: beyond this many the voices
// are not coming back, and the chord plays on what is free, as the library allows.
constexpr int FREEING_BLOCKS_LIMIT = 16;

void sleep_seconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

TrialRunner::TrialRunner(fluid_engine::FluidSequencerEngine& engine, TrialTimings timings,
                         int part_copies)
    : engine_(engine), timings_(timings), workload_(engine, part_copies),
      process_(engine.api()->fluid_synth_process),
      new_driver_(engine.api()->new_fluid_audio_driver2),
      voice_count_(engine.api()->fluid_synth_get_active_voice_count), reports_(*engine.api()) {}

void TrialRunner::set_up_workload() {
    workload_.set_up();
}

int TrialRunner::active_voices() const {
    return voice_count_(engine_.synth());
}

void TrialRunner::run_offline_phase(TrialMeasurements& m, bool free_voices) {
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
        return process_(engine_.synth(), period_size, 2, buffers.data(), 2, buffers.data());
    };
    const auto failed = [](int result) {
        if (result != 0) {
            throw std::runtime_error("SoundFont audio rendering failed.");
        }
    };
    // Silenced voices return to the synthesizer only with a block it renders, and with
    // several synthesis threads not all with the first: a chord of more than half the voices
    // finds them free only after untimed blocks, as many as it takes (a few).
    const auto next_chord = [&](int phase) {
        workload_.release();
        for (int untimed = 0; free_voices && untimed < FREEING_BLOCKS_LIMIT; ++untimed) {
            clear();
            failed(render());
            if (active_voices() == 0) {
                break;
            }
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
    run_offline_phase(m, true);
    workload_.release();
    const double budget = static_cast<double>(period_size) / RATE;
    return round_to(percentile(m.offline_durations, 0.5) / budget * 100.0, 2);
}

TrialRecord TrialRunner::run(int period_size, int notes, Stage stage, double seconds) {
    TrialMeasurements m;
    m.period_size = period_size;
    m.notes = notes;
    m.stage = stage;
    run_offline_phase(m, false);
    run_live_phase(m, stage == Stage::buffer ? seconds : timings_.live_seconds);
    return build_trial_record(m);
}

void TrialRunner::run_live_phase(TrialMeasurements& m, double live_length) {
    engine_.set_int_setting("audio.period-size", m.period_size);
    engine_.set_int_setting("audio.periods", PERIODS);
    workload_.release();
    workload_.strike(m.notes, 0);

    const auto clock = timings_.clock;
    CallbackRecorder recorder(process_, engine_.synth(),
                              callback_capacity(live_length, timings_.chord_interval_seconds),
                              timings_.clock);
    recorder.arm(clock() + timings_.warm_up_seconds);
    CountedCallback counted{recorder};
    StallWatch watch(counted.calls, end_run_on_stalled_output);
    // Declared after the recorder and the watch: the driver is gone before either.
    LiveDriverGuard guard(engine_, watch);
    live_usage_.reset();
    audio_processor_.reset();
    const platform::UsageSnapshot usage_before = platform::usage_snapshot();
    reports_.open();
    watch.begin();
    engine_.replace_audio_driver(
        new_driver_(engine_.settings(), &CountedCallback::callback, &counted));
    watch.end();
    m.driver_open = engine_.audio_driver() != nullptr;
    if (m.driver_open) {
        ask_sound_server_once();
        play_live_chords(m, clock() + live_length);
        // While the thread still runs: once the driver is closed it is gone.
        const auto thread = recorder.audio_thread_id();
        if (thread) {
            audio_processor_ = platform::thread_processor(*thread);
        }
        guard.close();
        live_usage_ =
            platform::usage_between(usage_before, platform::usage_snapshot(), own_processes_);
    }
    reports_.close();
    output_lost_ = m.driver_open && reports_.output_lost();
    collect_live_readings(m, recorder);
}

void TrialRunner::ask_sound_server_once() {
    if (!sound_server_asked_) {
        // In the warm-up: the recorder is not armed yet, and the worker's stream plays.
        sound_server_asked_ = true;
        sound_server_ = platform::sound_server_facts();
    }
}

void TrialRunner::play_live_chords(TrialMeasurements& m, double deadline) {
    const bool held = m.stage == Stage::sustain;
    int phase = 0;
    while (timings_.clock() < deadline) {
        if (!held) {
            workload_.release();
            workload_.strike(m.notes, phase % 3, true);
        }
        ++phase;
        m.peak_voices = std::max(m.peak_voices, active_voices());
        sleep_seconds(timings_.chord_interval_seconds);
    }
}

void TrialRunner::collect_live_readings(TrialMeasurements& m, const CallbackRecorder& recorder) {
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
    if (const auto scheduling = recorder.audio_thread_scheduling();
        scheduling && scheduling->known && scheduling->realtime) {
        audio_processor_.reset(); // ahead of any program that shared its processor
    }
}

} // namespace diagnostic
