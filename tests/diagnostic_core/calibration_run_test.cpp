// The real worker executable, run as the window runs it, against the private null sink:
// one whole calibration with the product's phase lengths, and two runs that must end in
// an "error" record.

#include "diagnostic_core/test_profile.h"
#include "diagnostic_records/latency_records.h"
#include "tests/support/calibration_report_check.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h> // geteuid

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace diagnostic {
namespace {

namespace fs = std::filesystem;

constexpr const char* NULL_SINK = "veltric_null";

struct WorkerRun {
    int status = -1;
    std::string err;                // what the worker printed on standard error
    std::vector<std::string> lines; // the log's lines as the worker wrote them, without "\n"
    std::vector<Json> records;
};

WorkerRun run_worker(const std::string& soundfont, const std::string& mode = "") {
    const test_support::TempFolder dir("veltric-worker-run");
    const fs::path log = dir / "progress.jsonl";
    std::vector<std::string> argv{VELTRIC_WORKER_EXE, "--worker", log.string(), NULL_SINK,
                                  soundfont};
    if (!mode.empty()) {
        argv.push_back(mode);
    }
    WorkerRun run;
    const test_support::Finished finished = test_support::run_program(argv);
    run.status = finished.status;
    run.err = finished.err;
    const std::string text = fs::exists(log) ? test_support::read_file(log) : "";
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the log ends in a part line";
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        run.lines.push_back(text.substr(start, end - start));
        run.records.push_back(Json::parse(run.lines.back()));
    }
    return run;
}

// The pieces of the log's text form: ", " and ": " between members, integers without a
// fraction, doubles with one (percents and milliseconds rounded to two places), texts in
// ASCII with escapes.
const std::string TEXT = R"re("(?:[^"\\]|\\.)*")re";
const std::string TEXTS = R"re(\[(?:)re" + TEXT + "(?:, " + TEXT + R"re()*)?\])re";
const std::string INTS = R"re(\[(?:\d+(?:, \d+)*)?\])re";
const std::string PERCENT = R"re(\d+\.\d{1,2})re";
const std::string SECONDS = R"re(\d+\.\d+)re";

// A trial line; its stage and size are checked against the report's trial, its queue length
// against the size.
const std::regex TRIAL_LINE(
    R"re(\{"kind": "trial", "trial": \{"stage": "(buffer|sustain|confirmation|polyphony)", )re"
    R"re("test_notes": \d+, "confirmation": (?:true|false), "period_size": (\d+), )re"
    R"re("periods": 4, "passed": (?:true|false), "driver_open": true, "render_blocks": \d+, )re"
    R"re("render_p99_budget_percent": )re" +
    PERCENT + R"re(, "render_worst_budget_percent": (?:)re" + PERCENT +
    R"re(|100), "callbacks": \d+, "callback_frame_sizes": )re" + INTS +
    R"re(, "callback_worst_budget_percent": (?:)re" + PERCENT +
    R"re(|100), "late_callback_gaps": \d+, "callback_errors": )re" + TEXTS +
    R"re(, "peak_synth_voices": \d+, "estimated_queue_ms": ()re" + PERCENT + R"re()\}\})re");

// The result line up to its trials, and from the member after them to its end.
const std::regex
    RESULT_HEAD(R"re(\{"kind": "result", "report": \{"context": \{"computer": )re" + TEXT +
                R"re(, "system": )re" + TEXT + R"re(, "soundfont": )re" + TEXT +
                R"re(, "soundfont_size": \d+, "soundfont_mtime_ns": \d+, "device": )re" + TEXT +
                R"re(, "sample_rate": 44100, "test_version": \d+\}, "started_at": )re" + SECONDS +
                R"re(, "system_info": \{"cpu_model": )re" + TEXT +
                R"re(, "physical_cores": (?:\d+|null), "logical_processors": (?:\d+|null), )re"
                R"re("ram_total_bytes": \d+, "ram_available_bytes": \d+, "os": )re" +
                TEXT + R"re(, "os_build": )re" + TEXT + R"re(, "architecture": )re" + TEXT +
                R"re(, "captured_at": )re" + SECONDS + R"re(\}, )re");
const std::regex RESULT_TAIL(
    R"re(, "notes": 32, "effects": )re" + TEXT + R"re(, "scope": )re" + TEXT +
    R"re(, "test_profile": \{"mode": "normal", "original_affinity": )re" + INTS +
    R"re(, "affinity": )re" + INTS +
    R"re(\}, "sustained_note_capacity": \d+, "sustained_capacity_buffer": (?:1024|null), )re"
    R"re("synthesis_cores": \d+, "engine_voice_limit": 4096, "tested_note_capacity": \d+, )re"
    R"re("capacity_buffer": (?:\d+|null), "note_capacity_is_ceiling": (?:true|false), )re"
    R"re("recommendation": (?:\{"period_size": \d+, "periods": 4\}|null), )re"
    R"re("observed_cpu_core_percent": )re" +
    PERCENT + R"re(, "worker_rss_bytes": \d+, "sample_rate_note": )re" + TEXT +
    R"re(, "reference_soundfont_bytes": \d+, "finished_at": )re" + SECONDS +
    R"re(, "actual_latency_measured": false, "dropouts_measured": false, "limitations": )re" +
    TEXTS + R"re(, "why": \{"other_programs": \{.*, "findings": \[.*\]\}, "headroom": )re" +
    R"re((?:null|\{"notes_at_half_load": \d+, "lower_bound": (?:true|false), )re"
    R"re("times_reference": \d+\.\d{1,2}, )re" +
    R"re("counts": \[\{"notes": 256, "median_budget_percent": .*\]\}), "latency": )re" +
    R"re((?:null|null, "latency_not_measured": )re" + TEXT +
    R"re(|\{"buffer": \d+, "periods": 2, "median_ms": .*, "through": "monitor", "notes": 20\}))re" +
    R"re(\}\})re");

std::ptrdiff_t result_records(const WorkerRun& run) {
    return std::ranges::count_if(run.records,
                                 [](const Json& record) { return record["kind"] == "result"; });
}

// The progress line written before a trial, as the window reads it.
std::string progress_line(const std::string& stage, int size, int notes) {
    const std::map<std::string, std::string> texts = {
        {"buffer", "Testing " + std::to_string(size) + " samples / 4 buffers..."},
        {"confirmation", "Confirming " + std::to_string(size) + " samples / 4 buffers..."},
        {"polyphony", "Testing " + std::to_string(notes) + " simultaneous notes..."},
        {"sustain", "Holding " + std::to_string(notes) + " simultaneous notes under load..."}};
    return R"({"kind": "progress", "text": ")" + texts.at(stage) + R"(", "stage": ")" + stage +
           R"(", "notes": )" + std::to_string(notes) + "}";
}

TEST(CalibrationRun, EndsInAConsistentReport) {
    const WorkerRun run = run_worker(VELTRIC_TEST_SOUNDFONT);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.lines.size(), 3u);
    EXPECT_EQ(run.lines.front(),
              R"({"kind": "progress", "text": "Loading the selected SoundFont..."})");
    const Json& result = run.records.back();
    ASSERT_EQ(result["kind"], "result") << run.lines.back();
    const Json& report = result["report"];
    test_support::expect_consistent_report(report, VELTRIC_TEST_SOUNDFONT);

    // Between the first and the last line: a progress and a trial line per trial, each in
    // the log's text form, the trial lines holding the report's trials.
    const Json& trials = report["trials"];
    // One result, the last line: the headroom stage ran before it. A check that passed then
    // times the delay from key to sound, after its own progress line.
    const bool timed = report["latency"].is_object() || report.contains("latency_not_measured");
    ASSERT_EQ(run.lines.size(), 2 + 2 * trials.size() + (timed ? 1 : 0));
    EXPECT_EQ(result_records(run), 1);
    if (timed) {
        EXPECT_EQ(run.records[run.records.size() - 2],
                  (Json{{"kind", "progress"}, {"text", diagnostic::LATENCY_PROGRESS}}));
    }
    const std::map<int, std::string> queue_ms = {
        {64, "5.8"}, {128, "11.61"}, {256, "23.22"}, {512, "46.44"}, {1024, "92.88"}};
    const std::string trial_prefix = R"({"kind": "trial", "trial": )";
    std::string trials_text;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        SCOPED_TRACE("trial " + std::to_string(i + 1));
        const std::string stage = trials[i]["stage"];
        const int size = trials[i]["period_size"];
        EXPECT_EQ(run.lines[1 + 2 * i], progress_line(stage, size, trials[i]["test_notes"]));
        const std::string& line = run.lines[2 + 2 * i];
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, TRIAL_LINE)) << line;
        EXPECT_EQ(parts[1], stage);
        EXPECT_EQ(parts[2], std::to_string(size));
        EXPECT_EQ(parts[3], queue_ms.at(size));
        // The object between the prefix and the line's last brace.
        trials_text += (i == 0 ? "" : ", ") +
                       line.substr(trial_prefix.size(), line.size() - trial_prefix.size() - 1);
    }

    // The result line: its trials are the trial lines' objects, byte for byte.
    const std::string& line = run.lines.back();
    const std::string trials_member = R"("trials": [)" + trials_text + "]";
    const std::size_t at = line.find(R"("trials": [)");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_TRUE(std::regex_match(line.substr(0, at), RESULT_HEAD)) << line.substr(0, at);
    EXPECT_EQ(line.substr(at, trials_member.size()), trials_member);
    const std::string tail = line.substr(std::min(line.size(), at + trials_member.size()));
    EXPECT_TRUE(std::regex_match(tail, RESULT_TAIL)) << tail;

    EXPECT_GT(report["observed_cpu_core_percent"].get<double>(), 0.0);
    EXPECT_GT(report["worker_rss_bytes"].get<long long>(), 0);
}

// The cgroups of the capped profiles left anywhere below the cpu hierarchies.
std::vector<fs::path> cap_groups() {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it("/sys/fs/cgroup", error), end; !error && it != end;
         it.increment(error)) {
        if (it.depth() > 3) {
            it.disable_recursion_pending();
        }
        if (it->path().filename().string().rfind("veltric-cpu-cap-", 0) == 0) {
            found.push_back(it->path());
        }
    }
    return found;
}

// Root may make the cgroups of the capped profiles: both run to their report, the engine's
// realtime audio thread included, and leave no group behind.
TEST(CalibrationRun, CappedProfilesRunToTheirReportAndLeaveNoGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "creating a cgroup needs root here";
    }
    for (const auto& [mode, fraction] :
         std::vector<std::pair<std::string, double>>{{"quarter_core", 0.25}, {"tenth_core", 0.1}}) {
        SCOPED_TRACE(mode);
        const WorkerRun run = run_worker(VELTRIC_TEST_SOUNDFONT, mode);
        ASSERT_FALSE(run.records.empty());
        ASSERT_EQ(run.records.back()["kind"], "result") << run.records.back().dump();
        EXPECT_EQ(result_records(run), 1);
        EXPECT_EQ(run.status, 0);
        const Json& profile = run.records.back()["report"]["test_profile"];
        EXPECT_EQ(profile["mode"], mode);
        ASSERT_EQ(profile["affinity"].size(), 1u) << profile.dump();
        EXPECT_EQ(profile["affinity"][0], profile["original_affinity"].back());
        const int logical = profile["logical_processors"];
        EXPECT_EQ(profile["cpu_rate"], cpu_rate_for(fraction, logical));
        EXPECT_EQ(profile["cpu_rate_flags"], 5);
        EXPECT_EQ(profile["target_core_fraction"], fraction);
        for (const fs::path& group : cap_groups()) {
            const std::string pid = group.filename().string().substr(16);
            EXPECT_TRUE(fs::exists("/proc/" + pid)) << group << " outlived its worker";
        }
    }
}

TEST(CalibrationRun, AMissingSoundFontLeavesOnlyTheErrorRecord) {
    const test_support::TempFolder dir("veltric-worker-run");
    const std::string missing = dir / "no_such.sf2";
    const WorkerRun run = run_worker(missing);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_EQ(run.records[0]["kind"], "error");
    EXPECT_NE(run.records[0]["text"].get<std::string>().find(missing), std::string::npos)
        << run.records[0]["text"];
}

TEST(CalibrationRun, AMisCasedProfileStopsAfterTheEngineStarted) {
    const WorkerRun run = run_worker(VELTRIC_TEST_SOUNDFONT, "Single_core");
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0]["text"], "Loading the selected SoundFont...");
    EXPECT_EQ(run.records[1].dump(),
              R"({"kind":"error","text":"Unknown calibration test profile"})");
}

} // namespace
} // namespace diagnostic
