// The ThreadSanitizer build still works in a process after it has started a child through
// QProcess beside a running thread (the window and its worker): the process may start threads
// and its starting thread is still watched. The helper runs with the suppressions only, so
// its reports go to its own standard error rather than to the suite's reports.

#include "tests/support/child_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::map<std::string, std::string> OWN_REPORTS{
    {"TSAN_OPTIONS", "suppressions=" VELTRIC_SOURCE_DIR "/tests/sanitizers/tsan.supp"}};

TEST(TsanProcessStart, AThreadStartsAfterAChildWasStarted) {
    const test_support::Finished run = test_support::run_program({HELPER, "thread"}, OWN_REPORTS);
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(TsanProcessStart, ARaceOfTheThreadThatStartedTheChildIsStillReported) {
    const test_support::Finished run = test_support::run_program({HELPER, "race"}, OWN_REPORTS);
    // The sanitizer's exit status for a process that reported.
    EXPECT_EQ(run.status, 66) << run.err;
    EXPECT_NE(run.err.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("process_start_helper.cpp"), std::string::npos) << run.err;
}

} // namespace
