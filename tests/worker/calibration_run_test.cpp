// The real worker executable, run as the window runs it, against the private null sink:
// one whole calibration with the product's phase lengths, and two runs that must end in
// an "error" record.

#include "diagnostic_core/sequence.h"
#include "diagnostic_core/test_profile.h"
#include "tests/support/calibration_report_check.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h> // geteuid

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace diagnostic {
namespace {

namespace fs = std::filesystem;

// Starts the worker executable as a child process and judges it by its exit status and the JSON
// lines it leaves in its log. One helper does the launching and parsing for all the tests, which
// then compare the records by position. A successful run must end in a "result" record with status
// 0, a failing one in an "error" record with status 1. The capped runs also search the cgroup tree
// for groups whose process is gone.
constexpr const char* NULL_SINK = "veltric_null";

struct WorkerRun {
    // Stays -1 until the child has finished, so an unfilled run matches neither expected status, 0
    // or 1.
    int status = -1;
    std::string err; // what the worker printed on standard error
    // One entry per log line, in the order written; the tests rely on these positions.
    std::vector<Json> records;
};

WorkerRun run_worker(const std::string& soundfont, const std::string& mode = "") {
    const test_support::TempFolder dir("veltric-worker-run");
    const fs::path log = dir / "progress.jsonl";
    std::vector<std::string> argv{VELTRIC_WORKER_EXE, "--worker", log.string(), NULL_SINK,
                                  soundfont};
    // Without a mode the argument is left out altogether, not passed as an empty string.
    if (!mode.empty()) {
        argv.push_back(mode);
    }
    WorkerRun run;
    const test_support::Finished finished = test_support::run_program(argv);
    run.status = finished.status;
    run.err = finished.err;
    // A log that was never created reads as no lines, so callers must check the record count
    // before using front() or back(). It is read here, while `dir` is still in scope.
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Parsing throws on a malformed line, so a half-written record fails the test instead of
        // being skipped.
        run.records.push_back(Json::parse(line));
    }
    return run;
}

TEST(CalibrationRun, EndsInAConsistentReport) {
    const WorkerRun run = run_worker(VELTRIC_TEST_SOUNDFONT);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_GE(run.records.size(), 3u);
    // Comparing the whole dump also catches an extra or missing field.
    EXPECT_EQ(run.records.front().dump(),
              R"({"kind":"progress","text":"Loading the selected SoundFont..."})");
    const Json& result = run.records.back();
    ASSERT_EQ(result["kind"], "result");
    const Json& report = result["report"];
    test_support::expect_consistent_report(report, VELTRIC_TEST_SOUNDFONT);

    // Between the first and the last record: a progress and a trial record per trial,
    // the trial records being the report's trials.
    const Json& trials = report["trials"];
    // With 3 trials that makes 8 records: loading at 0, pairs at 1-2, 3-4 and 5-6, the result at
    // 7.
    ASSERT_EQ(run.records.size(), 2 + 2 * trials.size());
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const Json& progress = run.records[1 + 2 * i];
        const Json& trial = run.records[2 + 2 * i];
        // Rebuilt from the report's own trial, so that the expected progress wording comes from
        // the same function for whatever candidates were tried.
        const Candidate c{trials[i]["period_size"].get<int>(), trials[i]["test_notes"].get<int>(),
                          *stage_named(trials[i]["stage"].get<std::string>())};
        EXPECT_EQ(progress["text"], progress_text(c));
        EXPECT_EQ(progress["stage"], stage_name(c.stage));
        EXPECT_EQ(progress["notes"], c.notes);
        EXPECT_EQ(trial["kind"], "trial");
        EXPECT_EQ(trial["trial"], trials[i]);
    }

    EXPECT_GT(report["observed_cpu_core_percent"].get<double>(), 0.0);
    EXPECT_GT(report["worker_rss_bytes"].get<long long>(), 0);
    EXPECT_LE(report["started_at"].get<double>(), report["finished_at"].get<double>());
}

// The cgroups of the capped profiles left anywhere below the cpu hierarchies.
std::vector<fs::path> cap_groups() {
    std::vector<fs::path> found;
    std::error_code error;
    // The error_code overloads keep an unreadable or vanishing directory from throwing; the walk
    // then ends with what it has found.
    for (fs::recursive_directory_iterator it("/sys/fs/cgroup", error), end; !error && it != end;
         it.increment(error)) {
        // Depth counts from 0 for direct children, so names are checked down to depth 4 but
        // nothing below that is entered.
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
        // A failed ASSERT leaves the whole test, so the second profile is not tried after the
        // first breaks here.
        ASSERT_FALSE(run.records.empty());
        ASSERT_EQ(run.records.back()["kind"], "result") << run.records.back().dump();
        EXPECT_EQ(run.status, 0);
        const Json& profile = run.records.back()["report"]["test_profile"];
        EXPECT_EQ(profile["mode"], mode);
        ASSERT_EQ(profile["affinity"].size(), 1u) << profile.dump();
        EXPECT_EQ(profile["affinity"][0], profile["original_affinity"].back());
        const int logical = profile["logical_processors"];
        // Computed from the reported processor count, so the check holds on any machine.
        EXPECT_EQ(profile["cpu_rate"], cpu_rate_for(fraction, logical));
        EXPECT_EQ(profile["cpu_rate_flags"], 5);
        EXPECT_EQ(profile["target_core_fraction"], fraction);
        for (const fs::path& group : cap_groups()) {
            // The prefix is 16 characters long: "veltric-cpu-cap-1234" gives "1234". A group whose
            // process still runs is accepted, as it may belong to another worker.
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
    // A single record means the failure comes before the loading message that opens the other
    // runs.
    ASSERT_EQ(run.records.size(), 1u);
    EXPECT_EQ(run.records[0]["kind"], "error");
    EXPECT_NE(run.records[0]["text"].get<std::string>().find(missing), std::string::npos)
        << run.records[0]["text"];
}

TEST(CalibrationRun, AMisCasedProfileStopsAfterTheEngineStarted) {
    const WorkerRun run = run_worker(VELTRIC_TEST_SOUNDFONT, "Single_core");
    EXPECT_EQ(run.status, 1);
    // Here the loading message does come first, so the profile name is rejected later than a
    // missing SoundFont, and not replaced by a default.
    ASSERT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.records[0]["text"], "Loading the selected SoundFont...");
    EXPECT_EQ(run.records[1].dump(),
              R"({"kind":"error","text":"Unknown calibration test profile"})");
}

} // namespace
} // namespace diagnostic
