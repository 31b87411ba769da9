// Runs whole calibrations of the real worker, N per restriction profile, and prints one line
// per run (held and tested note capacity, capacity buffer, recommendation, and which pass
// conditions failed in each failing trial), then the spread per profile.
//
//   repeatability [--runs N] [--soundfont FILE] [--device LABEL] [--worker EXE]
//                 [--save DIR] [--busy NAME] PROFILE...
//
// --save keeps each run's report (or {"error": ...}) as DIR/PROFILE-K.json, the form a console
// check saves with --json, so that runs can be compared afterwards with `veltric --compare`.
// --busy runs one busy loop per processor, each a process named NAME, beside every run: the
// contention of another program, for comparing a loaded machine against a quiet one.
//
// The worker plays to the sound server in the environment (PULSE_SERVER); under
// scripts/sound-server its null sink is "veltric_null", the default device. The default
// SoundFont is the build's reference, as the product uses it.

#include "diagnostic_core/trial_stats.h"
#include "diagnostic_records/json_text.h"
#include "diagnostic_records/pass_rule.h"
#include "diagnostic_records/records.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;
using namespace diagnostic;

struct Options {
    int runs = 1;
    std::string soundfont = VELTRIC_REFERENCE_SOUNDFONT;
    std::string device = "veltric_null";
    std::string worker = VELTRIC_WORKER_EXE; // another build's, or a copy kept apart from a rebuild
    std::vector<std::string> profiles;
    std::string save;      // folder for each run's report; none when empty
    std::string busy_name; // name of the busy loops; none when empty
};

struct Outcome {
    std::string profile;
    std::optional<Json> report;
    std::string error;
    double seconds = 0.0;
};

// The pass conditions a trial record shows as failed, by short name. The percentages are
// the record's, rounded to hundredths: a value right at a limit may read differently here
// than in the worker's own verdict.
std::vector<std::string> failed_conditions(const Json& trial) {
    const auto number = [&](const char* key) { return trial.value(key, 0.0); };
    std::vector<std::string> failed;
    const auto check = [&](bool ok, const char* name) {
        if (!ok) {
            failed.emplace_back(name);
        }
    };
    check(trial.value("driver_open", false), "driver");
    check(number("callbacks") >= double(MIN_CALLBACKS), "callbacks");
    check(number("render_blocks") >= double(MIN_TIMED_BLOCKS), "blocks");
    check(trial.value("callback_errors", Json::array()).empty(), "errors");
    check(number("late_callback_gaps") == 0, "late gaps");
    check(number("render_p99_budget_percent") < MAX_P99_PERCENT, "render p99");
    check(number("render_worst_budget_percent") < MAX_WORST_PERCENT, "render worst");
    check(number("callback_worst_budget_percent") < MAX_WORST_PERCENT, "callback worst");
    check(number("peak_synth_voices") >= number("test_notes"), "voices");
    check(trial.value("stage", "") != "polyphony" ||
              number("peak_synth_voices") < diagnostic::ENGINE_VOICE_LIMIT,
          "voice limit");
    return failed;
}

std::string text_of(const Json& value) {
    return value.is_null() ? "none" : value.dump();
}

// One spinning process per processor, named `name` (what a process list shows), until
// stop_busy_loops.
std::vector<pid_t> start_busy_loops(const std::string& name) {
    std::vector<pid_t> pids;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    for (long i = 0; i < std::max(1L, processors); ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, name.c_str());
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned long spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        if (pid > 0) {
            pids.push_back(pid);
        }
    }
    return pids;
}

void stop_busy_loops(const std::vector<pid_t>& pids) {
    for (const pid_t pid : pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

Outcome run_once(const Options& options, const std::string& profile, const fs::path& dir) {
    Outcome outcome{profile, std::nullopt, "", 0.0};
    const fs::path log = dir / "progress.jsonl";
    fs::remove(log);
    const std::vector<pid_t> busy =
        options.busy_name.empty() ? std::vector<pid_t>() : start_busy_loops(options.busy_name);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(options.worker.c_str(), options.worker.c_str(), "--worker", log.c_str(),
              options.device.c_str(), options.soundfont.c_str(), profile.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    stop_busy_loops(busy);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(log);
    Json last;
    for (std::string line; std::getline(in, line);) {
        try {
            last = Json::parse(line);
        } catch (const std::exception&) {
            last = Json{{"kind", "error"}, {"text", "unreadable log line: " + line}};
        }
    }
    if (last.value("kind", "") == "result") {
        outcome.report = last["report"];
    } else if (last.value("kind", "") == "error") {
        outcome.error = last.value("text", "");
    } else {
        outcome.error = "no result (worker status " + std::to_string(status) + ")";
    }
    return outcome;
}

// The continuous measures a compare reads: the median over the five buffer trials (32 notes)
// of render p99 and callback worst, both of the 256-note held trial, and the headroom's notes
// at half load (and its median block at 1024 notes, which a figure at the limit stands on);
// -1 where absent.
struct Measures {
    double buffer_render_p99 = -1;
    double buffer_callback_worst = -1;
    double held_render_p99 = -1;
    double held_callback_worst = -1;
    double headroom_notes = -1;
    double headroom_at_limit = -1;
};

double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Measures measures_of(const Json& report) {
    std::vector<double> p99;
    std::vector<double> worst;
    Measures m;
    for (const Json& trial : report.value("trials", Json::array())) {
        const std::string stage = trial.value("stage", "");
        const double trial_p99 = trial.value("render_p99_budget_percent", -1.0);
        const double trial_worst = trial.value("callback_worst_budget_percent", -1.0);
        if (stage == "buffer" && trial.value("test_notes", 0) == 32) {
            p99.push_back(trial_p99);
            worst.push_back(trial_worst);
        } else if (stage == "sustain" && trial.value("test_notes", 0) == 256) {
            m.held_render_p99 = trial_p99;
            m.held_callback_worst = trial_worst;
        }
    }
    m.buffer_render_p99 = median(p99);
    m.buffer_callback_worst = median(worst);
    const CalibrationReport typed = CalibrationReport::from_json(report);
    if (const HeadroomRecord* headroom = typed.measured_headroom()) {
        m.headroom_notes = headroom->notes_at_half_load;
        for (const HeadroomCountRecord& c : headroom->counts) {
            if (c.notes == EARLIER_HEADROOM_CEILING) {
                m.headroom_at_limit = c.median_budget_percent;
            }
        }
    }
    return m;
}

void print_run(const Outcome& o, int index) {
    std::printf("%-12s #%d  %6.1f s  ", o.profile.c_str(), index, o.seconds);
    if (!o.report) {
        std::printf("error: %s\n", o.error.c_str());
        return;
    }
    const Json& r = *o.report;
    std::printf("held %3d  tested %3d  buffer %-4s  recommendation %s",
                r.value("sustained_note_capacity", 0), r.value("tested_note_capacity", 0),
                text_of(r.value("capacity_buffer", Json())).c_str(),
                r["recommendation"].is_object()
                    ? (std::to_string(r["recommendation"].value("period_size", 0)) + "x" +
                       std::to_string(r["recommendation"].value("periods", 0)))
                          .c_str()
                    : "none");
    std::string failures;
    int passed = 0;
    for (const Json& trial : r.value("trials", Json::array())) {
        if (trial.value("passed", false)) {
            ++passed;
            continue;
        }
        std::string conditions;
        for (const std::string& each : failed_conditions(trial)) {
            conditions += (conditions.empty() ? "" : ",") + each;
        }
        failures += "  " + trial.value("stage", std::string("?")) + " " +
                    std::to_string(trial.value("period_size", 0)) + "/" +
                    std::to_string(trial.value("test_notes", 0)) + "[" + conditions + "]";
    }
    const Measures m = measures_of(r);
    std::printf("  passed %d/%zu trials;%s\n", passed, r.value("trials", Json::array()).size(),
                failures.empty() ? " none failed" : failures.c_str());
    std::printf("%-12s     measures: buffer render p99 %.1f%%  buffer callback worst %.1f%%  "
                "held-256 render p99 %.1f%%  held-256 callback worst %.1f%%  headroom %.0f "
                "notes (1024 notes at %.1f%%)\n",
                "", m.buffer_render_p99, m.buffer_callback_worst, m.held_render_p99,
                m.held_callback_worst, m.headroom_notes, m.headroom_at_limit);
    // Why: the busiest other program over the live phases, and each finding's kind with the
    // program it names (the text between its first pair of quotes).
    const WhyRecord why = CalibrationReport::from_json(r).why.value_or(WhyRecord{});
    std::string top = "none";
    if (!why.other_programs.top.empty()) {
        top = "\"" + why.other_programs.top.front().name + "\" " +
              format_fixed(why.other_programs.top.front().core_percent, 1) + " %";
    }
    std::string findings;
    for (const FindingRecord& finding : why.findings) {
        const auto open = finding.what.find('"');
        const auto close = open == std::string::npos ? open : finding.what.find('"', open + 1);
        findings += " " + finding.kind;
        if (close != std::string::npos) {
            findings += "(" + finding.what.substr(open, close - open + 1) + ")";
        }
    }
    std::printf("%-12s     why: busiest other %s; findings:%s\n", "", top.c_str(),
                findings.empty() ? " none" : findings.c_str());
}

void print_spread(const std::string& profile, const std::vector<Outcome>& outcomes) {
    std::vector<int> held;
    std::vector<int> tested;
    std::map<std::string, int> recommendations;
    int errors = 0;
    for (const Outcome& o : outcomes) {
        if (o.profile != profile) {
            continue;
        }
        if (!o.report) {
            ++errors;
            continue;
        }
        held.push_back(o.report->value("sustained_note_capacity", 0));
        tested.push_back(o.report->value("tested_note_capacity", 0));
        const Json& rec = (*o.report)["recommendation"];
        ++recommendations[rec.is_object() ? std::to_string(rec.value("period_size", 0)) : "none"];
    }
    std::printf("%-12s spread: ", profile.c_str());
    if (held.empty()) {
        std::printf("no report (%d errors)\n", errors);
        return;
    }
    const auto [held_min, held_max] = std::minmax_element(held.begin(), held.end());
    const auto [tested_min, tested_max] = std::minmax_element(tested.begin(), tested.end());
    std::printf("held %d..%d  tested %d..%d  recommendations", *held_min, *held_max, *tested_min,
                *tested_max);
    for (const auto& [period, count] : recommendations) {
        std::printf(" %s:%d", period.c_str(), count);
    }
    std::printf("  errors %d\n", errors);
    // Each continuous measure's range, and the largest ratio between two runs: the margin a
    // single run of each side must exceed before a compare calls it a difference.
    const auto range = [&](const char* name, double Measures::*member) {
        std::vector<double> values;
        for (const Outcome& o : outcomes) {
            if (o.profile == profile && o.report && measures_of(*o.report).*member > 0) {
                values.push_back(measures_of(*o.report).*member);
            }
        }
        if (values.empty()) {
            return;
        }
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        std::printf("%-12s         %-24s %6.1f..%6.1f  median %6.1f  max/min %.2f\n", "", name,
                    *low, *high, median(values), *high / *low);
    };
    range("buffer render p99 %", &Measures::buffer_render_p99);
    range("buffer callback worst %", &Measures::buffer_callback_worst);
    range("held-256 render p99 %", &Measures::held_render_p99);
    range("held-256 callback worst %", &Measures::held_callback_worst);
    range("headroom notes", &Measures::headroom_notes);
    range("headroom 1024 notes %", &Measures::headroom_at_limit);
}

// As a console check's --json: the report, or {"error": ...} for a run without one.
void save_outcome(const Outcome& o, const fs::path& file) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::ofstream out(file);
    out << (o.report ? o.report->dump() : Json{{"error", o.error}}.dump()) << "\n";
    if (!out) {
        std::fprintf(stderr, "repeatability: could not write %s\n", file.c_str());
    }
}

int usage() {
    std::fprintf(stderr, "usage: repeatability [--runs N] [--soundfont FILE] [--device LABEL] "
                         "[--worker EXE] [--save DIR] [--busy NAME] PROFILE...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--runs" || arg == "--soundfont" || arg == "--device" || arg == "--worker" ||
             arg == "--save" || arg == "--busy") &&
            i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--runs") {
                options.runs = std::atoi(value.c_str());
            } else if (arg == "--soundfont") {
                options.soundfont = value;
            } else if (arg == "--worker") {
                options.worker = value;
            } else if (arg == "--save") {
                options.save = value;
            } else if (arg == "--busy") {
                options.busy_name = value;
            } else {
                options.device = value;
            }
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            options.profiles.push_back(arg);
        }
    }
    if (options.profiles.empty() || options.runs < 1) {
        return usage();
    }
    char pattern[] = "/tmp/veltric-repeatability-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("repeatability: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    std::vector<Outcome> outcomes;
    // Runs are numbered per profile, also when a profile is named more than once.
    std::map<std::string, int> numbers;
    for (const std::string& profile : options.profiles) {
        for (int run = 1; run <= options.runs; ++run) {
            outcomes.push_back(run_once(options, profile, dir));
            print_run(outcomes.back(), ++numbers[profile]);
            if (!options.save.empty()) {
                save_outcome(outcomes.back(),
                             fs::path(options.save) /
                                 (profile + "-" + std::to_string(numbers[profile]) + ".json"));
            }
            std::fflush(stdout);
        }
    }
    std::vector<std::string> seen;
    for (const std::string& profile : options.profiles) {
        if (std::find(seen.begin(), seen.end(), profile) == seen.end()) {
            seen.push_back(profile);
            print_spread(profile, outcomes);
        }
    }
    fs::remove_all(dir);
    return 0;
}
