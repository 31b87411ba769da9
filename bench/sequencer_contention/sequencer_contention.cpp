// sequencer_contention [SOUNDFONT] [DEVICE] [NOTES] [PERIOD] [SECONDS]
//
// A live phase as a trial plays it (the recorded callback on a driver of our own, a chord
// withdrawn and scheduled again every chord interval from the main thread), with every
// callback timed around the recorder. The main thread's Workload::release (which withdraws
// the scheduled events: fluid_sequencer_remove_events) and Workload::strike (which schedules
// the chord: one fluid_sequencer_send_at per note) take the sequencer's lock, which
// fluid_synth_process takes on the driver's thread to play what is due. Prints how many
// callbacks overlapped one of those calls, which bounds how often the callback can have
// waited on that lock, and their render times beside the others'.
// Needs an output (the private null sink serves: scripts/sound-server run DIR -- ...).

#include "diagnostic_core/callback_recorder.h"
#include "diagnostic_core/sequence.h"
#include "diagnostic_core/trial_stats.h"
#include "diagnostic_core/workload.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::monotonic_seconds;

constexpr double CHORD_INTERVAL_SECONDS = 0.25; // as a trial's live phase
constexpr double WARM_UP_SECONDS = 0.6;

// What the main thread is doing, as the callback sees it.
enum MainState : int { IDLE = 0, RELEASING = 1, STRIKING = 2 };

struct Sample {
    double seconds = 0.0;
    bool during_release = false;
    bool during_strike = false;
};

// Wraps the recorded callback: each call's length, and whether the main thread was inside a
// release or a strike at its start, at its end or in between (a change counter). Samples
// are reserved before the driver opens; the callback only writes into them.
struct TimedCallback {
    diagnostic::CallbackRecorder& recorder;
    std::vector<Sample> samples;
    std::atomic<std::size_t> count{0};
    std::atomic<int> state{IDLE};
    std::atomic<std::uint64_t> changes{0};
    double ready = 0.0;

    void enter(MainState next) {
        changes.fetch_add(1, std::memory_order_acq_rel);
        state.store(next, std::memory_order_release);
    }
    void leave() {
        state.store(IDLE, std::memory_order_release);
        changes.fetch_add(1, std::memory_order_acq_rel);
    }

    static int callback(void* data, int frames, int nfx, float* fx[], int nout, float* out[]) {
        auto* self = static_cast<TimedCallback*>(data);
        const std::uint64_t changes_before = self->changes.load(std::memory_order_acquire);
        const int before = self->state.load(std::memory_order_acquire);
        const double start = monotonic_seconds();
        const int result =
            diagnostic::CallbackRecorder::callback(&self->recorder, frames, nfx, fx, nout, out);
        const double end = monotonic_seconds();
        const int after = self->state.load(std::memory_order_acquire);
        const bool changed = self->changes.load(std::memory_order_acquire) != changes_before;
        const std::size_t index = self->count.load(std::memory_order_relaxed);
        if (start >= self->ready && index < self->samples.size()) {
            // A change in between with both ends idle was a whole call inside this one: it
            // counts for both kinds, being one or the other.
            const bool between = changed && before == IDLE && after == IDLE;
            self->samples[index] = {end - start,
                                    before == RELEASING || after == RELEASING || between,
                                    before == STRIKING || after == STRIKING || between};
            self->count.store(index + 1, std::memory_order_release);
        }
        return result;
    }
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0.0;
    }
    std::sort(v.begin(), v.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

void print_times(const char* what, const std::vector<double>& seconds, double budget) {
    std::printf("  %-34s %6zu callbacks  median %7.1f us  p99 %7.1f us  worst %7.1f us"
                " (%.0f %% of budget)\n",
                what, seconds.size(), percentile(seconds, 0.5) * 1e6,
                percentile(seconds, 0.99) * 1e6, percentile(seconds, 1.0) * 1e6,
                percentile(seconds, 1.0) / budget * 100.0);
}

int run(int argc, char** argv) {
    const std::string soundfont = argc > 1 ? argv[1] : VELTRIC_TEST_SOUNDFONT;
    const std::string device = argc > 2 ? argv[2] : "veltric_null";
    const int notes = argc > 3 ? std::atoi(argv[3]) : 128;
    const int period = argc > 4 ? std::atoi(argv[4]) : 256;
    const double seconds = argc > 5 ? std::atof(argv[5]) : 20.0;

    const std::filesystem::path root = VELTRIC_BUILD_ROOT;
    fluid_engine::FluidSequencerEngine engine(
        root, std::vector<int>(diagnostic::SIZES.begin(), diagnostic::SIZES.end()));
    engine.set_audio_device(device);
    if (!engine.load_for_output(std::filesystem::path(soundfont))) {
        std::fprintf(stderr, "cannot start the engine with %s\n", soundfont.c_str());
        return 1;
    }
    auto* process = engine.api()->fluid_synth_process;
    auto* new_driver = engine.api()->new_fluid_audio_driver2;
    diagnostic::Workload workload(engine);
    workload.set_up();
    engine.set_int_setting("audio.period-size", period);
    engine.set_int_setting("audio.periods", diagnostic::PERIODS);
    workload.release();
    workload.strike(notes, 0);

    diagnostic::CallbackRecorder recorder(
        process, engine.synth(), diagnostic::callback_capacity(seconds, CHORD_INTERVAL_SECONDS));
    TimedCallback timed{recorder, {}};
    timed.samples.resize(diagnostic::callback_capacity(seconds, CHORD_INTERVAL_SECONDS));
    timed.ready = monotonic_seconds() + WARM_UP_SECONDS;
    recorder.arm(timed.ready);
    engine.replace_audio_driver(new_driver(engine.settings(), &TimedCallback::callback, &timed));
    if (engine.audio_driver() == nullptr) {
        std::fprintf(stderr, "cannot open the audio driver on %s\n", device.c_str());
        return 1;
    }

    std::vector<double> release_seconds, strike_seconds;
    const double deadline = monotonic_seconds() + WARM_UP_SECONDS + seconds;
    for (int phase = 0; monotonic_seconds() < deadline; ++phase) {
        timed.enter(RELEASING);
        const double release_start = monotonic_seconds();
        workload.release();
        const double strike_start = monotonic_seconds();
        timed.leave();
        timed.enter(STRIKING);
        workload.strike(notes, phase % 3, true);
        const double strike_end = monotonic_seconds();
        timed.leave();
        release_seconds.push_back(strike_start - release_start);
        strike_seconds.push_back(strike_end - strike_start);
        std::this_thread::sleep_for(std::chrono::duration<double>(CHORD_INTERVAL_SECONDS));
    }
    engine.close_audio_driver();
    engine.stop();

    std::vector<double> quiet, release, strike;
    for (std::size_t i = 0; i < timed.count.load(); ++i) {
        const Sample& s = timed.samples[i];
        if (s.during_release) {
            release.push_back(s.seconds);
        }
        if (s.during_strike) {
            strike.push_back(s.seconds);
        }
        if (!s.during_release && !s.during_strike) {
            quiet.push_back(s.seconds);
        }
    }
    const double budget = static_cast<double>(period) / diagnostic::RATE;
    const std::size_t total = timed.count.load();
    const std::size_t overlapped = total - quiet.size();
    std::printf("workload: %d notes, %d-frame blocks, %.0f s live, %s\n", notes, period, seconds,
                soundfont.c_str());
    std::printf("main thread per chord interval: release median %.1f us (worst %.1f us),"
                " strike median %.1f us (worst %.1f us), %zu intervals\n",
                percentile(release_seconds, 0.5) * 1e6, percentile(release_seconds, 1.0) * 1e6,
                percentile(strike_seconds, 0.5) * 1e6, percentile(strike_seconds, 1.0) * 1e6,
                strike_seconds.size());
    std::printf("callbacks overlapping a release or strike: %zu of %zu (%.2f %%), at most"
                " that many waited on the sequencer's lock\n",
                overlapped, total, total ? 100.0 * static_cast<double>(overlapped) / total : 0.0);
    print_times("overlapping a release:", release, budget);
    print_times("overlapping a strike:", strike, budget);
    print_times("overlapping neither:", quiet, budget);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sequencer_contention: %s\n", e.what());
        return 1;
    }
}
