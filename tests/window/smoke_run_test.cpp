// One whole unattended calibration through the window ("--smoke") against the private null
// sink, with the installed reference SoundFont: the pictures are written and result.json is
// the worker's report, whole and consistent, in the progress-log encoding.

#include "diagnostic_records/json_text.h"
#include "platform/audio_outputs.h"
#include "tests/support/calibration_report_check.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;

TEST(SmokeRun, AWholeCalibrationEndsInTheVerdictAndTheReport) {
    const fs::path soundfont =
        fs::path(VELTRIC_PROGRAM).parent_path() / "runtime" / "reference.sf2";
    if (!fs::exists(soundfont)) {
        GTEST_SKIP() << soundfont << " is missing: scripts/setup generates it";
    }
    const test_support::TempFolder dir("veltric-smoke");
    const auto run = test_support::run_program(
        {VELTRIC_PROGRAM, "--smoke", (dir / "out").string()},
        {{"TMPDIR", dir.folder("tmp").string()}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* picture : {"running-1.png", "running-2.png", "report.png"}) {
        EXPECT_GT(fs::file_size(dir / "out" / picture), 0u) << picture;
    }

    const std::string text = test_support::read_file(dir / "out" / "result.json");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    const Json report = Json::parse(text);
    ASSERT_FALSE(report.contains("error")) << text;
    EXPECT_EQ(diagnostic::to_log_json(report), text) << "not in the progress-log encoding";
    test_support::expect_consistent_report(report, soundfont);
    // The window passed the first listed output, the null sink.
    const auto outputs = platform::audio_output_labels();
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(report["context"]["device"], outputs.front());
}

} // namespace
