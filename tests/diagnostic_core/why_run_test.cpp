// A real check (the real library, the small SoundFont, the private sound server, short
// phases) while a busy program of a known name runs beside it: the report names that program
// first among the others, during every failed trial too.

#include "diagnostic_core/calibration.h"
#include "diagnostic_core/findings.h"
#include "diagnostic_core/progress_log.h"
#include "tests/support/child_program.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace diagnostic {
namespace {

constexpr TrialTimings SHORT{0.3, 0.4, 0.1, 0.05};

// Two loops, whatever the number of processors: the load this test adds stays two cores.
constexpr int BUSY_LOOPS = 2;

TEST(WhyRun, ABusyProgramBesideTheCheckIsNamedFirst) {
    // ctest starts this test as the first process of a PID namespace of its own
    // (tests/support/in-own-pid-namespace), so the check sees no program but its busy loops:
    // another test's worker or compiler, however busy, cannot come first.
    if (getpid() != 1) {
        GTEST_SKIP() << "not in a PID namespace of its own: run it through "
                        "tests/support/in-own-pid-namespace, as ctest does";
    }
    std::vector<std::unique_ptr<test_support::ChildProgram>> busy;
    for (int i = 0; i < BUSY_LOOPS; ++i) {
        busy.push_back(std::make_unique<test_support::ChildProgram>(
            std::vector<std::string>{VELTRIC_BUSY_LOOP}));
    }

    const test_support::TempFolder dir("veltric-why-run");
    PROGRESS_PATH = dir / "progress.jsonl";
    const CalibrationReport report =
        run_benchmark(VELTRIC_BUILD_ROOT, VELTRIC_TEST_SOUNDFONT, "veltric_null",
                      SHORT.live_seconds, "normal", SHORT);
    PROGRESS_PATH.reset();

    ASSERT_TRUE(report.why);
    const WhyRecord& why = *report.why;
    ASSERT_FALSE(why.other_programs.top.empty());
    EXPECT_EQ(why.other_programs.top.front().name, "vt-busy-loop") << why.to_json().dump();
    EXPECT_EQ(why.other_programs.top.front().processes, static_cast<int>(busy.size()));
    EXPECT_GT(why.other_programs.top.front().core_percent, BUSY_PROGRAM_CORE_PERCENT);
    for (const TrialUsageRecord& trial : why.trial_usage) {
        ASSERT_TRUE(trial.top) << "trial " << trial.trial;
        EXPECT_EQ(trial.top->name, "vt-busy-loop") << "trial " << trial.trial;
    }
    // A failed trial beside it is explained by it first.
    if (!why.trial_usage.empty()) {
        ASSERT_FALSE(why.findings.empty());
        EXPECT_EQ(why.findings.front().kind, FINDING_BUSY_PROGRAM);
        EXPECT_NE(why.findings.front().what.find("\"vt-busy-loop\""), std::string::npos);
    }
    // This test process (the check's own, busy with the offline phases) is never another
    // program; Linux keeps 15 characters of its name.
    for (const ProgramUsageRecord& program : why.other_programs.top) {
        EXPECT_FALSE(program.name.starts_with("worker_why_run")) << why.to_json().dump();
    }
}

} // namespace
} // namespace diagnostic
