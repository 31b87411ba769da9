// Runs the real executable: worker usage errors touch no log, and the worker's exit statuses.

#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// VELTRIC_BUILD_ROOT has to be a string literal, since it is joined to the file name by the
// compiler.
const std::string EXE = VELTRIC_BUILD_ROOT "/veltric";

TEST(Dispatch, WorkerWithTooFewArgumentsExitsOneAndWritesNothing) {
    const test_support::TempFolder dir("veltric-dispatch");
    const fs::path log = dir / "short.jsonl";
    // Two values follow the flag, one short of the three that a run needs.
    EXPECT_EQ(test_support::run_program({EXE, "--worker", log.string(), "dev"}).status, 1);
    EXPECT_FALSE(fs::exists(log));
}

TEST(Dispatch, WorkerWithMissingSoundFontLeavesOnlyAnErrorRecord) {
    const test_support::TempFolder dir("veltric-dispatch");
    const fs::path log = dir / "missing.jsonl";
    EXPECT_EQ(test_support::run_program(
                  {EXE, "--worker", log.string(), "dev", "/nonexistent/reference.sf2"})
                  .status,
              1);
    const std::string text = test_support::read_file(log);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // that leaves the error's wording open.
    EXPECT_EQ(text.rfind("{\"kind\": \"error\", \"text\": ", 0), 0u) << text;
    // One newline means one record: no progress or result line came with the error.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

} // namespace
