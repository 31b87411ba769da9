// The real worker losing its log in the middle of a run, as on a full disk (a file size
// limit) or when its folder is removed: it ends at the next record with exit status 1 rather
// than by a signal or not at all, and the log keeps only whole lines.

#include "diagnostic_core/json_text.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;
using Clock = std::chrono::steady_clock;

// The worker as the window starts it, optionally under a file size limit of its own.
pid_t start_worker(const fs::path& log, std::optional<rlim_t> file_limit) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (file_limit) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = *file_limit;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execl(VELTRIC_WORKER_EXE, VELTRIC_WORKER_EXE, "--worker", log.c_str(), "veltric_null",
              VELTRIC_TEST_SOUNDFONT, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// The wait status, or none when the worker still runs after `seconds` (it is killed then).
std::optional<int> wait_for(pid_t pid, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status;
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
    const pid_t pid = start_worker(log, 600);
    const auto status = wait_for(pid, 120);
    ASSERT_TRUE(status) << "the worker did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
        << "wait status " << *status << (WIFSIGNALED(*status) ? " (signal)" : "");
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
    const pid_t pid = start_worker(log, std::nullopt);
    if (!wait_for_text(log, "\"kind\": \"trial\"", 120)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "no trial record: " << test_support::read_file(log);
    }
    fs::remove_all(log.parent_path());
    const auto removed_at = Clock::now();
    const auto status = wait_for(pid, 120);
    ASSERT_TRUE(status) << "the worker did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
    EXPECT_FALSE(fs::exists(log.parent_path()));
    std::cout << "ended " << std::chrono::duration<double>(Clock::now() - removed_at).count()
              << " s after the folder was removed\n";
}

} // namespace
