// Whole runs of worker mode over the stand-in synthesizer library with short phases: how a
// run ends when the library fails under it, read from the progress log and the journal.

#include "diagnostic_core/calibration.h"
#include "diagnostic_core/log_reader.h"
#include "fluid_sequencer_engine/engine_platform.h"
#include "tests/engine/fake_library.h"
#include "tests/support/temp_folder.h"
#include "veltric/shell/worker_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using diagnostic::Json;

namespace {

// Long enough for the first 50 untimed blocks and a live pass on a loaded machine.
constexpr diagnostic::TrialTimings SHORT{0.2, 0.05, 0.0, 0.02};

class BenchmarkOverFakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine finds its library under the resource root, as in an installed program.
        const fs::path library = root.path() / "runtime" / "fluidsynth";
        fs::create_directories(library);
        fs::create_symlink(FAKE_FLUIDSYNTH, library / fluid_engine::library_file_name());
        std::ofstream(root / "test.sf2") << "not read by the stand-in";
        baseline = fake.live_objects();
    }

    // Runs worker mode with the given failure switches. `after_run` sees the library when
    // the run has returned or thrown, before the worker writes its last record.
    int run(
        const std::string& switches, const std::function<void()>& after_run = [] {}) {
        fake.configure(switches);
        return veltric::worker(
            {log.string(), "No Such Output", (root / "test.sf2").string()},
            [this] { return root.path(); },
            [&](const veltric::BenchmarkRequest& r) {
                try {
                    diagnostic::CalibrationReport report = diagnostic::run_benchmark(
                        r.root, r.soundfont, r.device, SHORT.live_seconds, r.mode, SHORT);
                    after_run();
                    return report;
                } catch (...) {
                    after_run();
                    throw;
                }
            });
    }

    std::vector<Json> records() const {
        diagnostic::LogReader reader(log);
        return reader.poll();
    }

    // The library after the run: nothing left alive, the synthesizer deleted.
    void expect_torn_down() const {
        EXPECT_EQ(fake.live_objects(), baseline) << "library objects left behind";
        const auto journal = fake.journal();
        EXPECT_NE(std::find(journal.begin(), journal.end(), "delete_fluid_synth synth2"),
                  journal.end());
    }

    const test_support::TempFolder root{"veltric-benchmark-fake"};
    const fs::path log = root / "progress.jsonl";
    fluid_engine::testing::FakeLibrary fake;
    int baseline = 0;
};

// Each failure ends the whole run with the library's message as the worker's "error" record,
// written after the engine has been stopped.
TEST_F(BenchmarkOverFakeTest, ALibraryFailureEndsTheRunAfterTheTeardown) {
    const struct {
        const char* switches;
        const char* message;
    } cases[] = {
        {"fail_process:60", "SoundFont audio rendering failed."},
        // The third note of the first trial's first scheduled chord, with its driver open.
        {"refuse_send:3", "FluidSynth schedule failed: noteon 0 40 96"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        fs::remove(log);
        const int status = run(c.switches, [this] { expect_torn_down(); });
        EXPECT_EQ(status, 1);
        const auto r = records();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r.back(), (Json{{"kind", "error"}, {"text", c.message}}));
        for (const Json& record : r) {
            EXPECT_NE(record.at("kind"), "result");
        }
    }
}

TEST_F(BenchmarkOverFakeTest, DriversThatNeverOpenCompleteWithoutARecommendation) {
    const int status = run("null:driver2", [this] { expect_torn_down(); });
    EXPECT_EQ(status, 0);
    const auto r = records();
    ASSERT_FALSE(r.empty());
    ASSERT_EQ(r.back().at("kind"), "result");
    const Json& report = r.back().at("report");
    EXPECT_TRUE(report.at("recommendation").is_null());
    ASSERT_FALSE(report.at("trials").empty());
    for (const Json& trial : report.at("trials")) {
        EXPECT_EQ(trial.at("driver_open"), false);
        EXPECT_EQ(trial.at("passed"), false);
    }
}

} // namespace
