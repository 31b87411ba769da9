// The real worker losing its log in the middle of a run, as on a full disk (a file size
// limit) or when its folder is removed: it ends at the next record with exit status 1 rather
// than by a signal or not at all, and the log keeps only whole lines.

#include "diagnostic_records/json_text.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;
using Clock = std::chrono::steady_clock;

// The worker as the window starts it, optionally under a file size limit of its own: prlimit
// sets it on itself and then becomes the worker.
std::vector<std::string> worker_command(const fs::path& log, std::optional<long> file_limit) {
    std::vector<std::string> argv;
    if (file_limit) {
        argv = {"prlimit", "--fsize=" + std::to_string(*file_limit) + ":", "--"};
    }
    argv.insert(argv.end(), {VELTRIC_WORKER_EXE, "--worker", log.string(), "veltric_null",
                             VELTRIC_TEST_SOUNDFONT});
    return argv;
}

bool wait_for_text(const fs::path& file, const std::string& text, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (test_support::read_file(file).find(text) == std::string::npos) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Every line whole and a record; the last line ended.
void expect_whole_lines(const std::string& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const Json record = Json::parse(text.substr(start, end - start), nullptr, false);
        EXPECT_TRUE(record.is_object() && record.contains("kind"))
            << text.substr(start, end - start);
        EXPECT_NE(record.value("kind", ""), "result");
    }
}

TEST(LogLoss, ALogThatFillsUpEndsTheWorkerWithStatusOne) {
    const test_support::TempFolder folder("veltric-log-full");
    const fs::path log = folder / "progress.jsonl";
    // Room for the first two progress records (about 160 bytes) and an error record, not
    // for the first trial record (about 450): that one is cut short.
    test_support::ChildProgram worker(worker_command(log, 600));
    const auto finished = worker.wait_for(std::chrono::seconds(120));
    ASSERT_TRUE(finished) << "the worker did not end";
    EXPECT_EQ(finished->status, 1) << "(-1: ended by a signal) " << finished->err;
    const std::string text = test_support::read_file(log);
    expect_whole_lines(text);
    EXPECT_NE(text.find("\"kind\": \"error\", \"text\": \"Cannot write to " + log.string() +
                        ": File too large\"}\n"),
              std::string::npos)
        << text;
}

TEST(LogLoss, ARemovedLogFolderEndsTheWorkerWithStatusOne) {
    const test_support::TempFolder folder("veltric-log-removed");
    const fs::path log = folder / "run" / "progress.jsonl";
    fs::create_directories(log.parent_path());
    test_support::ChildProgram worker(worker_command(log, std::nullopt));
    ASSERT_TRUE(wait_for_text(log, "\"kind\": \"trial\"", 120))
        << "no trial record: " << test_support::read_file(log);
    fs::remove_all(log.parent_path());
    const auto removed_at = Clock::now();
    const auto finished = worker.wait_for(std::chrono::seconds(120));
    ASSERT_TRUE(finished) << "the worker did not end";
    EXPECT_EQ(finished->status, 1) << "(-1: ended by a signal) " << finished->err;
    EXPECT_FALSE(fs::exists(log.parent_path()));
    std::cout << "ended " << std::chrono::duration<double>(Clock::now() - removed_at).count()
              << " s after the folder was removed\n";
}

} // namespace
