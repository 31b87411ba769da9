// soak_bench memory [SECONDS] [SOUNDFONT] [DEVICE] [NOTES] [PERIOD]
// soak_bench cost [ROUNDS] [SOUNDFONT] [DEVICE] [NOTES] [PERIOD]
//
// memory: a soak of SECONDS (default 3600) of simulated time, faster than real time. The main
// thread calls the soak's real callback back to back (the real render of the workload); the
// callback's clock is the real one shifted so that callbacks follow each other a period apart,
// with one 100 ms late gap every ten simulated seconds; every quarter of a simulated second
// the ring is drained into the tally, and every simulated second the other programs' usage is
// read and kept, as the worker does. Prints the resident memory after one simulated minute and
// at the end (before the report is built, as the worker measures it), and after the report.
//
// cost: rounds of 3 s of back-to-back callbacks with a second thread that drains the ring into
// the tally four times a second, in alternating rounds with and without the once-a-second
// readings (usage snapshot, interval, tally) on that thread. Prints the callback's median time
// per block in each and their ratio, and the cost of one reading.
//
// The engine needs an output to start (the private null sink serves); its driver is deleted at
// once, as the worker does.

#include "diagnostic_core/soak_recorder.h"
#include "diagnostic_core/soak_tally.h"
#include "diagnostic_core/why_collector.h"
#include "diagnostic_core/workload.h"
#include "diagnostic_records/trial_ladder.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/clock.h"
#include "platform/process_control.h"
#include "platform/process_usage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::monotonic_seconds;

// The simulated clock of the memory run: the callback's start plus the real time since.
double g_simulated = 0.0;
double g_real = 0.0;
double simulated_clock() {
    return g_simulated + (monotonic_seconds() - g_real);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct Bench {
    fluid_engine::FluidSequencerEngine engine;
    fluid_engine::fluid_synth_process_fn* process = nullptr;
    int period = 256;

    Bench(const std::string& soundfont, const std::string& device, int notes, int period_size)
        : engine(VELTRIC_BUILD_ROOT,
                 std::vector<int>(diagnostic::SIZES.begin(), diagnostic::SIZES.end())),
          period(period_size) {
        engine.set_audio_device(device);
        if (!engine.load_for_output(std::filesystem::path(soundfont))) {
            throw std::runtime_error("cannot start the engine with " + soundfont);
        }
        process = engine.api()->fluid_synth_process;
        diagnostic::Workload workload(engine);
        workload.set_up();
        workload.strike(notes, 0);
        std::printf("workload: %d held notes, %d-frame blocks, %s\n", notes, period,
                    soundfont.c_str());
    }
};

int memory(Bench& bench, double seconds) {
    std::vector<float> left(bench.period), right(bench.period);
    std::array<float*, 2> out{left.data(), right.data()};
    diagnostic::SoakRecorder recorder(bench.process, bench.engine.synth(), simulated_clock);
    diagnostic::SoakTally tally(seconds);
    const std::set<platform::ProcessId> own = platform::own_processes();
    platform::UsageSnapshot previous = platform::usage_snapshot();
    const double period = static_cast<double>(bench.period) / diagnostic::RATE;
    const double real_start = monotonic_seconds();
    std::uint64_t after_minute = 0;
    double next_drain = 0.25;
    int next_second = 1;
    int next_late = 10;
    while (g_simulated < seconds) {
        g_simulated += period;
        if (g_simulated >= next_late) {
            g_simulated += 0.1;
            next_late += 10;
        }
        g_real = monotonic_seconds();
        diagnostic::SoakRecorder::callback(&recorder, bench.period, 0, nullptr, 2, out.data());
        if (g_simulated >= next_drain) {
            recorder.drain([&tally](const diagnostic::SoakSample& s) { tally.add(s); });
            next_drain += 0.25;
        }
        if (g_simulated >= next_second) {
            platform::UsageSnapshot now = platform::usage_snapshot();
            tally.add_reading(next_second - 1, diagnostic::usage_record(
                                                   platform::usage_between(previous, now, own), 8));
            previous = std::move(now);
            if (next_second == 60) {
                after_minute = platform::process_resident_bytes();
            }
            ++next_second;
        }
    }
    recorder.drain([&tally](const diagnostic::SoakSample& s) { tally.add(s); });
    const std::uint64_t at_end = platform::process_resident_bytes();
    diagnostic::SoakReport report;
    tally.fill(report, seconds);
    const std::string json = report.to_json().dump();
    const std::uint64_t with_report = platform::process_resident_bytes();
    std::printf("simulated %.0f s in %.1f s of real time: %lld callbacks, %lld glitches, %zu "
                "seconds kept\n",
                seconds, monotonic_seconds() - real_start,
                static_cast<long long>(tally.callbacks()),
                static_cast<long long>(tally.glitch_count()), report.seconds.size());
    std::printf("resident after 1 simulated minute: %8.2f MiB\n", mib(after_minute));
    std::printf("resident at the end:               %8.2f MiB (%+.3f MiB)\n", mib(at_end),
                mib(at_end) - mib(after_minute));
    std::printf("resident with the report built:    %8.2f MiB (its JSON text %.2f MiB)\n",
                mib(with_report), mib(json.size()));
    return 0;
}

int cost(Bench& bench, int rounds) {
    std::vector<float> left(bench.period), right(bench.period);
    std::array<float*, 2> out{left.data(), right.data()};
    std::vector<double> plain, reading;
    const std::set<platform::ProcessId> own = platform::own_processes();
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool readings = round % 2 == 1;
        diagnostic::SoakRecorder recorder(bench.process, bench.engine.synth());
        diagnostic::SoakTally tally(60.0);
        std::atomic<bool> done{false};
        std::thread main_side([&] {
            platform::UsageSnapshot previous = platform::usage_snapshot();
            int quarter = 0;
            while (!done.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                recorder.drain([&tally](const diagnostic::SoakSample& s) { tally.add(s); });
                if (readings && ++quarter % 4 == 0) {
                    platform::UsageSnapshot now = platform::usage_snapshot();
                    tally.add_reading(
                        quarter / 4,
                        diagnostic::usage_record(platform::usage_between(previous, now, own), 8));
                    previous = std::move(now);
                }
            }
        });
        recorder.arm(0.0);
        const double start = monotonic_seconds();
        long blocks = 0;
        while (monotonic_seconds() - start < 3.0) {
            diagnostic::SoakRecorder::callback(&recorder, bench.period, 0, nullptr, 2, out.data());
            ++blocks;
        }
        const double per_block = (monotonic_seconds() - start) / static_cast<double>(blocks);
        done = true;
        main_side.join();
        (readings ? reading : plain).push_back(per_block);
    }
    constexpr int SNAPSHOTS = 20;
    platform::UsageSnapshot previous = platform::usage_snapshot();
    diagnostic::SoakTally tally(60.0);
    const double reading_start = monotonic_seconds();
    for (int i = 0; i < SNAPSHOTS; ++i) {
        platform::UsageSnapshot now = platform::usage_snapshot();
        tally.add_reading(i,
                          diagnostic::usage_record(platform::usage_between(previous, now, own), 8));
        previous = std::move(now);
    }
    const double reading_ms = (monotonic_seconds() - reading_start) / SNAPSHOTS * 1e3;
    const double budget = static_cast<double>(bench.period) / diagnostic::RATE;
    const double a = median(plain);
    const double b = median(reading);
    std::printf("callback without readings: %8.2f us/block (%.1f %% of budget)\n", a * 1e6,
                a / budget * 100.0);
    std::printf("callback with readings:    %8.2f us/block (%.1f %% of budget)\n", b * 1e6,
                b / budget * 100.0);
    std::printf("ratio with / without:      %8.4f  (median of %d rounds of 3 s each)\n", b / a,
                rounds);
    // The spread between rounds says how far the ratio can be trusted on this machine.
    std::printf("rounds without: %.2f to %.2f us; with: %.2f to %.2f us\n",
                *std::min_element(plain.begin(), plain.end()) * 1e6,
                *std::max_element(plain.begin(), plain.end()) * 1e6,
                *std::min_element(reading.begin(), reading.end()) * 1e6,
                *std::max_element(reading.begin(), reading.end()) * 1e6);
    std::printf("one reading (snapshot, interval, tally): %.2f ms over %zu processes\n", reading_ms,
                previous.processes.size());
    return 0;
}

int run(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "memory";
    const std::string soundfont = argc > 3 ? argv[3] : VELTRIC_TEST_SOUNDFONT;
    const std::string device = argc > 4 ? argv[4] : "veltric_null";
    const int notes = argc > 5 ? std::atoi(argv[5]) : 128;
    const int period = argc > 6 ? std::atoi(argv[6]) : 256;
    Bench bench(soundfont, device, notes, period);
    if (what == "cost") {
        return cost(bench, argc > 2 ? std::atoi(argv[2]) : 10);
    }
    return memory(bench, argc > 2 ? std::atof(argv[2]) : 3600.0);
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak_bench: %s\n", e.what());
        return 1;
    }
}
