// Runs the real executable: worker usage errors touch no log, and the worker's exit statuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

const std::string EXE = VELTRIC_BUILD_ROOT "/veltric";

int run(const std::string& args) {
    // The shell splits args into words and discards the output, so only the exit status comes
    // back.
    const int status = std::system((EXE + " " + args + " >/dev/null 2>&1").c_str());
    // std::system returns a wait status, not an exit code, so the code has to be extracted. A
    // shell that did not exit normally gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Dispatch, WorkerWithTooFewArgumentsExitsOneAndWritesNothing) {
    const fs::path log = fs::temp_directory_path() / "veltric-dispatch-short.jsonl";
    // A log left by an earlier run would fail the check below even if the worker wrote nothing.
    fs::remove(log);
    EXPECT_EQ(run("--worker " + log.string() + " dev"), 1);
    EXPECT_FALSE(fs::exists(log));
}

TEST(Dispatch, WorkerWithMissingSoundFontLeavesOnlyAnErrorRecord) {
    const fs::path log = fs::temp_directory_path() / "veltric-dispatch-missing.jsonl";
    fs::remove(log);
    EXPECT_EQ(run("--worker " + log.string() + " dev /nonexistent/reference.sf2"), 1);
    const std::string text = read_all(log);
    EXPECT_EQ(text.rfind("{\"kind\": \"error\", \"text\": ", 0), 0u) << text;
    // One line end in all, with the error prefix at position 0, leaves room for no other record.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    fs::remove(log);
}

} // namespace
