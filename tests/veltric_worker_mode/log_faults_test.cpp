// Appends to the progress log that fail part-way, on Linux where they can be made to: a file
// size limit cuts a write short, and the link wraps close and ftruncate so a test can make
// them fail. Whatever fails, the log stays a list of whole lines and no record is counted
// twice or lost behind a fragment.

#include "diagnostic_core/progress_log.h"
#include "diagnostic_records/log_reader.h"
#include "platform/file_append.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "veltric_worker_mode/worker_mode.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Armed by a test: the next call fails with EIO. close really closes first, as a network
// file system reporting a delayed write error does.
bool fail_next_close = false;
bool fail_next_ftruncate = false;

} // namespace

extern "C" {
int __real_close(int fd);
int __real_ftruncate(int fd, off_t length);

int __wrap_close(int fd) {
    const int result = __real_close(fd);
    if (fail_next_close && result == 0) {
        fail_next_close = false;
        errno = EIO;
        return -1;
    }
    return result;
}

int __wrap_ftruncate(int fd, off_t length) {
    if (fail_next_ftruncate) {
        fail_next_ftruncate = false;
        errno = EIO;
        return -1;
    }
    return __real_ftruncate(fd, length);
}
}

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;

// Lowers this process's file size limit for one scope. A write past it fails with EFBIG
// (the worker's own setting, so no SIGXFSZ ends the test).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        platform::report_file_size_limit_as_error();
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

class LogFaults : public ::testing::Test {
protected:
    void SetUp() override { diagnostic::PROGRESS_PATH = log; }

    // Every complete record a reader finds in the log.
    std::vector<Json> records() {
        diagnostic::LogReader reader(log);
        return reader.poll();
    }

    const test_support::TempFolder folder{"veltric-log-faults"};
    const fs::path log = folder / "progress.jsonl";
};

const Json FIRST = {{"kind", "progress"}, {"text", "first"}};
const Json AFTER = {{"kind", "progress"}, {"text", "after"}};
// Longer than the room the tests leave below the limit: only part of it fits.
const Json LONG = {{"kind", "trial"}, {"trial", {{"text", std::string(400, 'x')}}}};

TEST_F(LogFaults, AShortWriteIsCutOffOrEndedBeforeTheNextRecord) {
    const struct {
        const char* name;
        bool cut_fails;
    } cases[] = {{"cut off", false}, {"ftruncate fails: ended by the next record", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        diagnostic::emit_record(FIRST);
        const std::string before = test_support::read_file(log);
        {
            const FileSizeLimit limit(before.size() + 100);
            fail_next_ftruncate = c.cut_fails;
            try {
                diagnostic::emit_record(LONG);
                ADD_FAILURE() << "an append past the limit succeeded";
            } catch (const std::exception& failure) {
                EXPECT_NE(std::string(failure.what()).find("File too large"), std::string::npos)
                    << failure.what();
            }
            fail_next_ftruncate = false;
        }
        if (!c.cut_fails) {
            EXPECT_EQ(test_support::read_file(log), before);
        }
        // The next record is whole, not the tail of a line that began with the fragment.
        diagnostic::emit_record(AFTER);
        EXPECT_EQ(records(), (std::vector<Json>{FIRST, AFTER}));
        const std::string text = test_support::read_file(log);
        EXPECT_EQ(text.substr(text.size() - diagnostic::encode_record_line(AFTER).size()),
                  diagnostic::encode_record_line(AFTER));
    }
}

TEST_F(LogFaults, AFullyWrittenResultCountsEvenWhenCloseFails) {
    const auto status = veltric::worker(
        {log.string(), "dev", "sf"}, [] { return fs::path("/"); },
        [](const veltric::BenchmarkRequest&) {
            fail_next_close = true; // the close after the "result" record
            diagnostic::CalibrationReport report;
            report.notes = 32;
            return report;
        });
    EXPECT_FALSE(fail_next_close) << "the log was never closed";
    EXPECT_EQ(status, 0);
    const auto written = records();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["kind"], "result");
    EXPECT_EQ(written[0]["report"]["notes"], 32);
}

} // namespace
