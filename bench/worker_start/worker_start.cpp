// How long the worker takes to start: from exec to its first trial's progress record (the
// SoundFont loaded, the output checked, the first trial about to run) and to its first trial
// record, against a bare new_fluid_synth + fluid_synth_sfload of the same SoundFont by the same
// library, in the same run and in rotating order, so that the page cache and the machine's load
// fall on all alike.
//
//   worker_start [--pairs N] [--soundfont FILE] [--device LABEL] [--worker EXE]...
//
// Several --worker options compare builds (keep a copy of the old executable beside a link to
// its runtime/ folder). Run it under scripts/sound-server; nothing else should run beside it.

#include "diagnostic_records/log_reader.h"
#include "diagnostic_records/records.h"
#include "fluid_sequencer_engine/engine_platform.h"
#include "fluid_sequencer_engine/fluid_api.h"
#include "fluid_sequencer_engine/fluid_sequencer_engine.h"
#include "platform/clock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::monotonic_seconds;

// The member values are the defaults for options not given. The worker list starts empty so that
// main can tell whether any was named.
struct Options {
    int pairs = 7;
    std::string soundfont = VELTRIC_REFERENCE_SOUNDFONT;
    std::string device = "veltric_null";
    std::vector<std::string> workers;
};

// The synthesis settings the engine gives before its load.
double bare_load(const fluid_engine::FluidApi& api, const std::string& soundfont) {
    fluid_settings_t* settings = api.new_fluid_settings();
    api.fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
    api.fluid_settings_setint(settings, "synth.polyphony", 4096);
    api.fluid_settings_setint(
        settings, "synth.cpu-cores",
        fluid_engine::synthesis_cores_for(static_cast<int>(std::thread::hardware_concurrency())));
    api.fluid_settings_setint(settings, "synth.chorus.active", 0);
    api.fluid_settings_setint(settings, "synth.reverb.active", 0);
    // The clock runs only around creating the synthesizer and loading; making the settings and
    // deleting both objects stay outside the figure.
    const double start = monotonic_seconds();
    fluid_synth_t* synth = api.new_fluid_synth(settings);
    // A synthesizer that could not be created gives -1 too, so both failures take the one exit
    // below, after the cleanup.
    const int id = synth ? api.fluid_synth_sfload(synth, soundfont.c_str(), 1) : -1;
    const double seconds = monotonic_seconds() - start;
    if (synth) {
        api.delete_fluid_synth(synth);
    }
    // The synthesizer refers to these settings, so they go after it.
    api.delete_fluid_settings(settings);
    if (id < 0) {
        std::fprintf(stderr, "worker_start: the bare load of %s failed\n", soundfont.c_str());
        std::exit(1);
    }
    return seconds;
}

// Seconds from just before the fork. A member stays empty if its record was never read, and run
// then leaves that worker out of the pair.
struct WorkerTimes {
    std::optional<double> first_trial_started; // the first trial's progress record
    std::optional<double> first_trial_record;
};

// Starts one worker, follows its log until the first trial record, an error, a result or the
// process's end, then stops it. Times are taken when a record is read, so they include the polling
// delay.
WorkerTimes time_worker(const std::string& exe, const Options& options, const fs::path& dir) {
    const fs::path log = dir / "progress.jsonl";
    // Every worker writes to this same path. Records left by the one before would be read at once
    // as the new worker's and give times near zero.
    fs::remove(log);
    const double start = monotonic_seconds();
    const pid_t pid = fork();
    if (pid == 0) {
        // The worker's own output is discarded so that it does not mix with the results printed
        // here.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(exe.c_str(), exe.c_str(), "--worker", log.c_str(), options.device.c_str(),
              options.soundfont.c_str(), "normal", nullptr);
        // Reached only if execl failed. Unlike exit, _exit does not flush the stdio buffers copied
        // from the parent, which would print pending text twice; the parent just sees a worker
        // that ended without records.
        _exit(127);
    }
    WorkerTimes times;
    diagnostic::LogReader reader(log);
    bool ended = false;
    while (!times.first_trial_record && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (const diagnostic::Json& record : reader.poll()) {
            const std::string kind = record.value(diagnostic::KIND_MEMBER, "");
            const double now = monotonic_seconds() - start;
            // Only the first matching record counts; later trials announce themselves too and must
            // not move the time.
            if (kind == diagnostic::KIND_PROGRESS && !times.first_trial_started &&
                record.value(diagnostic::TEXT_MEMBER, "").starts_with("Testing ")) {
                times.first_trial_started = now;
            } else if (kind == diagnostic::KIND_TRIAL) {
                times.first_trial_record = now;
            } else if (kind == diagnostic::KIND_ERROR || kind == diagnostic::KIND_RESULT) {
                ended = true;
            }
        }
        // With WNOHANG this gives 0 while the worker runs. Once it returns the pid the process is
        // reaped and the number may be reused, so return here without reaching the kill below.
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            return times;
        }
    }
    // The worker may still be running, so it is ended and waited for; otherwise it would load the
    // machine during the next measurement.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return times;
}

// Needs at least one value. An even count gives the upper of the middle two: of 4 sorted values,
// the third. Sorting works on a copy, so the caller's order stays.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The load averages over 1, 5 and 15 minutes, printed before and after the run to show whether the
// machine was busy.
std::string load() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

int run(const Options& options) {
    const fs::path root = VELTRIC_BUILD_ROOT;
    const auto api = fluid_engine::load_api(fluid_engine::library_directory(root) /
                                            fluid_engine::library_file_name());
    // The process id keeps the logs of simultaneous runs apart.
    const fs::path dir =
        fs::temp_directory_path() / ("veltric-worker-start-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::printf("load %s; %s\n", load().c_str(), options.soundfont.c_str());
    bare_load(*api, options.soundfont); // the page cache warmed, untimed

    const std::size_t workers = options.workers.size();
    std::vector<double> bare;
    std::vector<std::vector<double>> started(workers), recorded(workers);
    // Ratios are taken within each pair, so a slow spell that covers the whole pair largely
    // cancels out.
    std::vector<std::vector<double>> started_ratio(workers), recorded_ratio(workers);
    for (int pair = 0; pair < options.pairs; ++pair) {
        // The bare load takes its turn among the workers, one place further every pair.
        const std::size_t turns = workers + 1;
        std::vector<std::optional<WorkerTimes>> times(workers);
        double bare_seconds = 0.0;
        for (std::size_t step = 0; step < turns; ++step) {
            // With two workers there are three turns, and 2 means the bare load: pair 0 runs 0, 1,
            // 2, pair 1 runs 1, 2, 0 and pair 2 runs 2, 0, 1.
            const std::size_t who = (step + static_cast<std::size_t>(pair)) % turns;
            if (who == workers) {
                bare_seconds = bare_load(*api, options.soundfont);
            } else {
                times[who] = time_worker(options.workers[who], options, dir);
            }
        }
        bare.push_back(bare_seconds);
        std::printf("pair %d  bare %.3f s", pair + 1, bare_seconds);
        for (std::size_t w = 0; w < workers; ++w) {
            // The steps above visit each number below turns exactly once, so every entry is filled
            // by now.
            const WorkerTimes& t = *times[w];
            // Skipping before any push keeps this worker's four lists the same length; the bare
            // time of the pair still counts.
            if (!t.first_trial_started || !t.first_trial_record) {
                std::printf(" | %s failed", options.workers[w].c_str());
                continue;
            }
            started[w].push_back(*t.first_trial_started);
            recorded[w].push_back(*t.first_trial_record);
            started_ratio[w].push_back(*t.first_trial_started / bare_seconds);
            recorded_ratio[w].push_back(*t.first_trial_record / bare_seconds);
            std::printf(" | worker %zu: first trial starts %.3f s (%.3f), first trial record "
                        "%.3f s",
                        w + 1, *t.first_trial_started, started_ratio[w].back(),
                        *t.first_trial_record);
        }
        std::printf("\n");
    }
    std::printf("median bare load %.3f s\n", median(bare));
    for (std::size_t w = 0; w < workers; ++w) {
        // A worker that failed in every pair has no values, and the median and the range below
        // need at least one.
        if (started[w].empty()) {
            continue;
        }
        const auto [low, high] =
            std::minmax_element(started_ratio[w].begin(), started_ratio[w].end());
        std::printf(
            "worker %zu %s\n  start to first trial starting: median %.3f s, ratio to the same "
            "pair's bare load: median %.3f (%.3f..%.3f)\n  start to first trial record: median "
            "%.3f s (the first trial itself lasts about 5.5 s)\n",
            w + 1, options.workers[w].c_str(), median(started[w]), median(started_ratio[w]), *low,
            *high, median(recorded[w]));
    }
    std::printf("load %s\n", load().c_str());
    fs::remove_all(dir);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a last argument without one gets the usage text, whatever
        // it is.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: worker_start [--pairs N] [--soundfont FILE] "
                                 "[--device LABEL] [--worker EXE]...\n");
            return 2;
        }
        const std::string value = argv[++i];
        if (arg == "--pairs") {
            // atoi gives 0 for text that is no number; at least one pair is needed for the median
            // of the bare loads.
            options.pairs = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--soundfont") {
            options.soundfont = value;
        } else if (arg == "--device") {
            options.device = value;
        } else if (arg == "--worker") {
            // The order given here sets the numbers in the output: the second one named is worker
            // 2.
            options.workers.push_back(value);
        } else {
            std::fprintf(stderr, "worker_start: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    if (options.workers.empty()) {
        options.workers.push_back(VELTRIC_WORKER_EXE);
    }
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "worker_start: %s\n", error.what());
        return 1;
    }
}
