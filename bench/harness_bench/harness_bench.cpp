// harness_bench [--usage] [SOUNDFONT] [DEVICE] [NOTES] [PERIOD]
//
// Prints what the trial's measuring adds to the work it measures:
//  - the live callback (two clock reads, render, clearing the buffers, one sample) against
//    a bare fluid_synth_process loop, both called back to back on the main thread with the
//    same workload, in alternating rounds so that drift hits both alike;
//  - the cost of one read of the monotonic clock.
// With --usage, a thread of its own reads what every process used (the check's collection of
// what else ran) once a second during the rounds: more often than a check does, which reads
// only between live phases. It also prints what one reading costs.
// The engine needs an output to start (the private null sink serves); its driver is
// deleted at once, as the calibration does.

#include "diagnostic_core/callback_recorder.h"
#include "diagnostic_core/sequence.h"
#include "diagnostic_core/workload.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/clock.h"
#include "platform/process_usage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using diagnostic::CallbackRecorder;
using platform::monotonic_seconds;

constexpr int ROUNDS = 20;
constexpr int BLOCKS_PER_ROUND = 1000;
constexpr int CLOCK_READS = 10'000'000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Reads every process's usage once a second until destroyed.
class UsageSampler {
public:
    UsageSampler() : thread_([this] { sample(); }) {}
    UsageSampler(const UsageSampler&) = delete;
    UsageSampler& operator=(const UsageSampler&) = delete;
    ~UsageSampler() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    int readings() const { return readings_; }

private:
    void sample() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            lock.unlock();
            const platform::UsageSnapshot snapshot = platform::usage_snapshot();
            (void)snapshot;
            ++readings_;
            lock.lock();
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<int> readings_{0};
    std::thread thread_; // last: starts once the members above exist
};

int run(int argc, char** argv) {
    const bool usage = argc > 1 && std::string(argv[1]) == "--usage";
    if (usage) {
        --argc;
        ++argv;
    }
    const std::string soundfont = argc > 1 ? argv[1] : VELTRIC_TEST_SOUNDFONT;
    const std::string device = argc > 2 ? argv[2] : "veltric_null";
    const int notes = argc > 3 ? std::atoi(argv[3]) : 128;
    const int period = argc > 4 ? std::atoi(argv[4]) : 256;

    const std::filesystem::path root = VELTRIC_BUILD_ROOT;
    fluid_engine::FluidSequencerEngine engine(
        root, std::vector<int>(diagnostic::SIZES.begin(), diagnostic::SIZES.end()));
    engine.set_audio_device(device);
    if (!engine.load_for_output(std::filesystem::path(soundfont))) {
        std::fprintf(stderr, "cannot start the engine with %s\n", soundfont.c_str());
        return 1;
    }
    auto* process = engine.api()->fluid_synth_process;
    diagnostic::Workload workload(engine);
    workload.set_up();

    std::vector<float> left(period), right(period);
    std::array<float*, 2> out{left.data(), right.data()};
    CallbackRecorder recorder(process, engine.synth(), BLOCKS_PER_ROUND);

    // One timed stretch of blocks from a fresh chord; returns seconds per block.
    auto timed = [&](int round, auto&& block) {
        workload.release();
        workload.strike(notes, round % 3);
        const double start = monotonic_seconds();
        for (int b = 0; b < BLOCKS_PER_ROUND; ++b) {
            block();
        }
        return (monotonic_seconds() - start) / BLOCKS_PER_ROUND;
    };
    auto bare_block = [&] { process(engine.synth(), period, 2, out.data(), 2, out.data()); };
    auto callback_block = [&] {
        CallbackRecorder::callback(&recorder, period, 0, nullptr, 2, out.data());
    };

    // The order alternates between rounds, so that whatever the first stretch after a
    // chord change costs falls on both alike.
    std::vector<double> bare_round, callback_round;
    std::optional<UsageSampler> sampler;
    if (usage) {
        sampler.emplace();
    }
    for (int round = 0; round < ROUNDS; ++round) {
        recorder.arm(0.0); // every call is past the warm-up and records a sample
        if (round % 2 == 0) {
            bare_round.push_back(timed(round, bare_block));
            callback_round.push_back(timed(round, callback_block));
        } else {
            callback_round.push_back(timed(round, callback_block));
            bare_round.push_back(timed(round, bare_block));
        }
    }

    const int readings = sampler ? sampler->readings() : 0;
    sampler.reset();

    volatile double sink = 0.0;
    const double clock_start = monotonic_seconds();
    for (int i = 0; i < CLOCK_READS; ++i) {
        sink = monotonic_seconds();
    }
    const double clock_ns = (monotonic_seconds() - clock_start) / CLOCK_READS * 1e9;
    (void)sink;

    engine.stop();

    const double bare = median(bare_round);
    const double callback = median(callback_round);
    const double budget = static_cast<double>(period) / diagnostic::RATE;
    std::printf("workload: %d notes, %d-frame blocks, %s\n", notes, period, soundfont.c_str());
    std::printf("bare fluid_synth_process:   %8.2f us/block (%.1f %% of budget)\n", bare * 1e6,
                bare / budget * 100.0);
    std::printf("callback render-and-clear:  %8.2f us/block (%.1f %% of budget)\n", callback * 1e6,
                callback / budget * 100.0);
    std::printf("ratio callback / bare:      %8.3f  (median of %d rounds of %d blocks)\n",
                callback / bare, ROUNDS, BLOCKS_PER_ROUND);
    std::printf("one monotonic clock read:   %8.1f ns\n", clock_ns);
    if (usage) {
        constexpr int SNAPSHOTS = 20;
        std::size_t processes = 0;
        const double snapshot_start = monotonic_seconds();
        for (int i = 0; i < SNAPSHOTS; ++i) {
            processes = platform::usage_snapshot().processes.size();
        }
        const double snapshot_ms = (monotonic_seconds() - snapshot_start) / SNAPSHOTS * 1e3;
        std::printf("usage readings during the rounds: %d (one a second, a thread of its own)\n",
                    readings);
        std::printf("one usage reading:          %8.2f ms over %zu processes\n", snapshot_ms,
                    processes);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "harness_bench: %s\n", e.what());
        return 1;
    }
}
