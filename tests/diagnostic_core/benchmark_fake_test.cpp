// Whole runs of worker mode over the stand-in synthesizer library with short phases: how a
// run ends when the library fails under it, read from the progress log and the journal.

#include "diagnostic_core/calibration.h"
#include "diagnostic_records/log_reader.h"
#include "fluid_sequencer_engine/engine_platform.h"
#include "tests/fluid_sequencer_engine/fake_library.h"
#include "tests/support/temp_folder.h"
#include "veltric_worker_mode/worker_mode.h"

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

// The resource root of the runs: the stand-in installed where the engine looks for its
// library, which differs between the platforms. A copy: Windows lets only privileged users
// make links. It lives in the build tree, not in a test's temporary folder, because a loaded
// library stays loaded until the process ends and Windows cannot delete it meanwhile.
fs::path stand_in_root() {
    const fs::path root = fs::path(VELTRIC_BUILD_ROOT) / "test-data" / "benchmark-fake-root";
    const fs::path folder = fluid_engine::library_directory(root);
    fs::create_directories(folder);
    // Replaced only after the stand-in was rebuilt. Removed first: MinGW's copy_file takes
    // any two files on one drive for the same file and refuses to overwrite.
    const fs::path library = folder / fluid_engine::library_file_name();
    if (!fs::exists(library) ||
        fs::last_write_time(library) < fs::last_write_time(FAKE_FLUIDSYNTH)) {
        fs::remove(library);
        fs::copy_file(FAKE_FLUIDSYNTH, library);
    }
    return root;
}

class BenchmarkOverFakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(soundfont) << "not read by the stand-in";
        baseline = fake.live_objects();
    }

    // Runs worker mode with the given failure switches. `after_run` sees the library when
    // the run has returned or thrown, before the worker writes its last record.
    int run(
        const std::string& switches, const std::function<void()>& after_run = [] {}) {
        fake.configure(switches);
        return veltric::worker(
            {log.string(), "No Such Output", soundfont.string()}, [this] { return root; },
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

    const test_support::TempFolder dir{"veltric-benchmark-fake"};
    const fs::path log = dir / "progress.jsonl";
    const fs::path soundfont = dir / "test.sf2";
    const fs::path root = stand_in_root();
    // Over the engine's own copy, so that both reach the one image the engine loads.
    fluid_engine::testing::FakeLibrary fake{fluid_engine::library_directory(root) /
                                            fluid_engine::library_file_name()};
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
        EXPECT_FALSE(r.empty());
        if (r.empty()) {
            continue;
        }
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

// The run loads its chain for the selected output and opens no driver of the library's own
// (with JACK, a client for nothing): its first driver is its first trial's, made on the
// settings that already name the device.
TEST_F(BenchmarkOverFakeTest, TheFirstDriverOfARunIsItsFirstTrials) {
    std::vector<std::string> journal;
    const int status = run("", [&] { journal = fake.journal(); });
    EXPECT_EQ(status, 0);
    const auto driver = std::find_if(journal.begin(), journal.end(), [](const std::string& line) {
        return line.rfind("new_fluid_audio_driver", 0) == 0;
    });
    ASSERT_NE(driver, journal.end());
    EXPECT_EQ(driver->rfind("new_fluid_audio_driver2 settings1 -> ", 0), 0u) << *driver;
    const std::string device = "fluid_settings_setstr settings1 " +
                               std::string(fluid_engine::audio_driver_choice().device_setting) +
                               " No Such Output";
    EXPECT_NE(std::find(journal.begin(), driver, device), driver) << "no device before it";
}

} // namespace
