/*
 * Calls the worker entry point in process, with lambdas in place of the root lookup and the
 * benchmark, and checks the exit status, the request the benchmark receives and the records left
 * in the log. The fixture gives each test its own folder and log path, which a test passes as the
 * first worker argument and then reads back through records(). The last test covers the choice of
 * worker mode from the command line and needs no log.
 */
#include "diagnostic_records/log_reader.h"
#include "tests/support/temp_folder.h"
#include "veltric_core/program.h"
#include "veltric_worker_mode/worker_mode.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;
using diagnostic::Json;
using veltric::BenchmarkRequest;

namespace {

// The path is captured by value because callers pass a temporary that is gone before the finder is
// called.
veltric::RootFinder root_at(const fs::path& root) {
    return [root] { return root; };
}

class WorkerModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Not ASCII: the arguments are UTF-8 text, and a user's name in the temporary folder
        // may have accents.
        dir = scratch.path() / fs::path(u8"\u00e9t\u00e9");
        // The folder has to exist before a worker runs, because a log in a missing folder cannot
        // be written and no record would appear.
        fs::create_directories(dir);
        log = dir / "progress.jsonl";
    }

    std::vector<Json> records() {
        // A new reader for each call carries no position over from an earlier poll.
        diagnostic::LogReader reader(log);
        return reader.poll();
    }

    // Declared first so that it is built before the paths under it are used.
    const test_support::TempFolder scratch{"veltric-worker"};
    fs::path dir;
    fs::path log;
};

TEST_F(WorkerModeTest, ResultRecordAndStatusZero) {
    // A copy taken inside the benchmark, so the request can be checked after the worker has
    // returned.
    BenchmarkRequest seen;
    const int status =
        veltric::worker({log.string(), "Speakers (Realtek(R) Audio)", (dir / "ref.sf2").string()},
                        root_at("/root-dir"), [&](const BenchmarkRequest& r) {
                            seen = r;
                            diagnostic::CalibrationReport report;
                            report.notes = 32;
                            report.context.device = r.device;
                            return report;
                        });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen.root, "/root-dir");
    EXPECT_EQ(seen.device, "Speakers (Realtek(R) Audio)");
    EXPECT_EQ(seen.soundfont, dir / "ref.sf2");
    EXPECT_EQ(seen.mode, "normal");
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    ASSERT_EQ(r[0]["kind"], "result");
    EXPECT_EQ(r[0]["report"]["notes"], 32);
    EXPECT_EQ(r[0]["report"]["context"]["device"], "Speakers (Realtek(R) Audio)");
    // Parsing the logged report and writing it out again must give the same JSON, so a field lost
    // or changed on either side fails here.
    EXPECT_EQ(r[0]["report"], diagnostic::CalibrationReport::from_json(r[0]["report"]).to_json());
}

TEST_F(WorkerModeTest, ModeIsTheFourthArgumentAndLaterOnesAreIgnored) {
    std::string mode;
    // Counting from zero, "single_core" is argument 3 and "extra" is argument 4. With three
    // arguments the mode is "normal", as the first test shows.
    veltric::worker({log.string(), "dev", "sf", "single_core", "extra"}, root_at("/"),
                    [&](const BenchmarkRequest& r) {
                        mode = r.mode;
                        return diagnostic::CalibrationReport{};
                    });
    EXPECT_EQ(mode, "single_core");
}

TEST_F(WorkerModeTest, FailureBecomesAnErrorRecordAndStatusOne) {
    // The lambda names its return type because its body just throws, and would otherwise be
    // deduced as void.
    const int status =
        veltric::worker({log.string(), "dev", "sf"}, root_at("/"),
                        [](const BenchmarkRequest&) -> diagnostic::CalibrationReport {
                            throw std::runtime_error("Unknown calibration test profile");
                        });
    EXPECT_EQ(status, 1);
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    // Compares the whole object, so an additional key in the record would fail as well.
    EXPECT_EQ(r[0], (Json{{"kind", "error"}, {"text", "Unknown calibration test profile"}}));
}

TEST_F(WorkerModeTest, ARootThatCannotBeFoundBecomesAnErrorRecord) {
    bool ran = false;
    const int status = veltric::worker(
        {log.string(), "dev", "sf"},
        []() -> fs::path { throw std::runtime_error("Cannot locate the program: denied"); },
        [&](const BenchmarkRequest&) {
            ran = true;
            return diagnostic::CalibrationReport{};
        });
    EXPECT_EQ(status, 1);
    // The root is looked up before the benchmark starts, so a failed lookup must leave it
    // uncalled.
    EXPECT_FALSE(ran);
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (Json{{"kind", "error"}, {"text", "Cannot locate the program: denied"}}));
}

TEST_F(WorkerModeTest, ResultAppendFailureEndsWithStatusOne) {
    int calls = 0;
    const fs::path blocked = dir / "blocked";
    const int status =
        veltric::worker({blocked.string(), "dev", "sf"}, root_at("/"), [&](const auto&) {
            ++calls;
            // The path is free when the worker starts and taken by a directory before the result
            // is appended, so the failure comes after the benchmark has succeeded.
            fs::create_directories(blocked); // appending "result" fails: it is a directory now
            return diagnostic::CalibrationReport{};
        });
    EXPECT_EQ(status, 1);
    // A failed append must not run the benchmark again.
    EXPECT_EQ(calls, 1);
}

TEST_F(WorkerModeTest, UnwritableLogEndsWithStatusOneAndNoRecord) {
    // The parent folder is never made, so the error record has nowhere to go and the status alone
    // reports the failure.
    const fs::path missing = dir / "no-such-dir" / "progress.jsonl";
    const int status =
        veltric::worker({missing.string(), "dev", "sf"}, root_at("/"),
                        [](const BenchmarkRequest&) -> diagnostic::CalibrationReport {
                            throw std::runtime_error("boom");
                        });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(WorkerModeTest, TooFewArgumentsTouchNothing) {
    bool ran = false;
    const auto runner = [&](const BenchmarkRequest&) {
        ran = true;
        return diagnostic::CalibrationReport{};
    };
    EXPECT_EQ(veltric::worker({}, root_at("/"), runner), 1);
    // Two arguments are the longest list that is still too short, as three are enough elsewhere in
    // these tests.
    EXPECT_EQ(veltric::worker({log.string(), "dev"}, root_at("/"), runner), 1);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(fs::exists(log));
}

// A lone "--worker" still selects worker mode, because the number of arguments is judged later by
// the worker itself. Position, case and a trailing space all matter, and an empty list must be
// handled without reading a first element.
TEST(Dispatch, OnlyAnExactFirstWorkerArgumentSelectsWorkerMode) {
    const struct {
        std::vector<std::string> args;
        bool worker;
    } cases[] = {
        {{"--worker", "log", "dev", "sf"}, true},
        {{"--worker"}, true},
        {{}, false},
        {{"--preview", "--worker"}, false},
        {{"--Worker", "log", "dev", "sf"}, false},
        {{"worker"}, false},
        {{"--worker "}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(veltric::is_worker_invocation(c.args), c.worker);
}

} // namespace
