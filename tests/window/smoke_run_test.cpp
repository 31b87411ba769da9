// One whole unattended calibration through the window ("--smoke") against the private null
// sink, with the installed reference SoundFont: the pictures are written and result.json is
// the worker's report, whole and consistent, in the progress-log encoding.

#include "diagnostic_core/json_text.h"
#include "diagnostic_core/sequence.h"
#include "platform/audio_outputs.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// The checks a finished CalibrationReport must pass: its members in order, trials in the
// order the queue asks for them, and summary members that follow from the trials.
void expect_consistent_report(const Json& report, const fs::path& soundfont) {
    EXPECT_EQ(keys_of(report), (std::vector<std::string>{"context",
                                                         "started_at",
                                                         "system_info",
                                                         "trials",
                                                         "notes",
                                                         "effects",
                                                         "scope",
                                                         "test_profile",
                                                         "sustained_note_capacity",
                                                         "sustained_capacity_buffer",
                                                         "synthesis_cores",
                                                         "engine_voice_limit",
                                                         "tested_note_capacity",
                                                         "capacity_buffer",
                                                         "note_capacity_is_ceiling",
                                                         "recommendation",
                                                         "observed_cpu_core_percent",
                                                         "worker_rss_bytes",
                                                         "sample_rate_note",
                                                         "reference_soundfont_bytes",
                                                         "finished_at",
                                                         "actual_latency_measured",
                                                         "dropouts_measured",
                                                         "limitations"}));
    const Json& trials = report["trials"];
    ASSERT_TRUE(trials.is_array());
    ASSERT_FALSE(trials.empty());
    for (std::size_t i = 0; i < trials.size(); ++i) {
        EXPECT_EQ(trials[i]["driver_open"], true) << "trial " << i + 1;
    }

    std::size_t next = 0;
    Json replayed = Json::array();
    diagnostic::run_trial_queue(replayed, {[](const diagnostic::Candidate&) {},
                                           [&](const diagnostic::Candidate& c) {
                                               EXPECT_LT(next, trials.size());
                                               if (next >= trials.size()) {
                                                   return Json(trials.back());
                                               }
                                               const Json& t = trials[next++];
                                               EXPECT_EQ(t["stage"], c.stage);
                                               EXPECT_EQ(t["period_size"], c.period_size);
                                               EXPECT_EQ(t["test_notes"], c.notes);
                                               return t;
                                           },
                                           [](const Json&) {}});
    EXPECT_EQ(next, trials.size());

    Json recomputed = Json::object();
    recomputed["trials"] = trials;
    diagnostic::add_capacity_summary(recomputed, report["synthesis_cores"].get<int>());
    for (const auto& item : recomputed.items()) {
        EXPECT_EQ(report[item.key()], item.value()) << item.key();
    }
    EXPECT_EQ(report["reference_soundfont_bytes"], fs::file_size(soundfont));
    EXPECT_EQ(report["test_profile"]["mode"], "normal");
    EXPECT_LE(report["started_at"].get<double>(), report["finished_at"].get<double>());
}

TEST(SmokeRun, AWholeCalibrationEndsInTheVerdictAndTheReport) {
    const fs::path soundfont =
        fs::path(VELTRIC_PROGRAM).parent_path() / "runtime" / "reference.sf2";
    if (!fs::exists(soundfont)) {
        GTEST_SKIP() << soundfont << " is missing: scripts/setup generates it";
    }
    const fs::path dir = fs::path(::testing::TempDir()) / "smoke_run";
    fs::remove_all(dir);
    fs::create_directories(dir / "tmp");
    const auto run = window_test::run_program(
        {"--smoke", (dir / "out").string()},
        {{"TMPDIR", (dir / "tmp").string()}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(run.status, 0);
    for (const char* picture : {"running-1.png", "running-2.png", "report.png"}) {
        EXPECT_GT(fs::file_size(dir / "out" / picture), 0u) << picture;
    }

    const std::string text = window_test::read_bytes(dir / "out" / "result.json");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    const Json report = Json::parse(text);
    ASSERT_FALSE(report.contains("error")) << text;
    EXPECT_EQ(diagnostic::to_log_json(report), text) << "not in the progress-log encoding";
    expect_consistent_report(report, soundfont);
    // The window passed the first listed output, the null sink.
    const auto outputs = platform::audio_output_labels();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(report["context"]["device"], outputs.front());
}

} // namespace
