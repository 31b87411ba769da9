/*
 * Checks how LogReader turns a growing file of JSON lines into records over successive polls, and
 * that what emit writes is read back unchanged. The reader tests append raw bytes to a log in a
 * temporary folder and poll; the reader keeps its offset between polls, so the order of append,
 * truncate, reset and poll decides what each poll returns. The tests of emit set the global
 * PROGRESS_PATH first, because emit takes its target from there.
 */
#include "diagnostic_core/log_reader.h"
#include "diagnostic_core/progress_log.h"

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using diagnostic::Json;
using diagnostic::LogReader;

namespace {

class LogReaderTest : public ::testing::Test {
protected:
    void SetUp() override { log = dir / "progress.jsonl"; }

    // Opens and closes the file on each call, so the bytes are flushed before the next poll; the
    // first call creates the file. Binary mode keeps line ends exactly as given.
    void append(const std::string& bytes) {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << bytes;
    }
    static std::vector<std::string> kinds(const std::vector<Json>& records) {
        std::vector<std::string> out;
        for (const auto& r : records)
            out.push_back(r["kind"].get<std::string>());
        return out;
    }

    const test_support::TempFolder dir{"veltric-log"};
    fs::path log;
};

using Kinds = std::vector<std::string>;

TEST_F(LogReaderTest, MissingFileYieldsNothing) {
    LogReader reader(log);
    EXPECT_TRUE(reader.poll().empty());
    EXPECT_EQ(reader.offset(), 0u);
}

TEST_F(LogReaderTest, PartialLineWaitsForItsLineEnd) {
    LogReader reader(log);
    append(R"({"kind": "progress", "text": "a"})"
           "\n"
           R"({"kind": "tri)");
    EXPECT_EQ(kinds(reader.poll()), Kinds{"progress"});
    EXPECT_TRUE(reader.poll().empty());
    // Completes the held-back text: the tail joins to the kind "trial", and the record comes out
    // once, whole.
    append(R"(al", "trial": {"stage": "buffer"}})"
           "\n");
    const auto records = reader.poll();
    ASSERT_EQ(kinds(records), Kinds{"trial"});
    EXPECT_EQ(records[0]["trial"]["stage"], "buffer");
    EXPECT_TRUE(reader.poll().empty());
}

TEST_F(LogReaderTest, OnePollTakesEveryCompleteRecordInOrder) {
    LogReader reader(log);
    append("{\"kind\": \"progress\"}\r\n" // CRLF as a Windows worker writes it
           "{\"kind\": \"mystery\"}\n"    // unknown kind: skipped
           "not json at all\n"            // never written by our worker: skipped
           "[1, 2]\n"                     // not an object: skipped
           "{\"kind\": \"trial\"}\n"
           "{\"kind\": \"result\", \"report\": {}}\n"
           "{\"kind\": \"error\", \"text\": \"x\"}\n");
    EXPECT_EQ(kinds(reader.poll()), (Kinds{"progress", "trial", "result", "error"}));
    // Skipped lines count as read too: the offset reaches the end of the file, so no later poll
    // meets them again.
    EXPECT_EQ(reader.offset(), fs::file_size(log));
}

TEST_F(LogReaderTest, EmptiedLogIsReadFromTheStartAfterReset) {
    LogReader reader(log);
    append("{\"kind\": \"progress\", \"text\": \"first run, quite a long line\"}\n");
    EXPECT_EQ(reader.poll().size(), 1u);
    std::ofstream(log, std::ios::trunc).close();
    reader.reset();
    append("{\"kind\": \"error\"}\n");
    EXPECT_EQ(kinds(reader.poll()), Kinds{"error"});
}

TEST_F(LogReaderTest, TruncatedLogWithoutResetRestartsAtZero) {
    LogReader reader(log);
    append("{\"kind\": \"progress\", \"text\": \"a long first record of an earlier run\"}\n");
    reader.poll();
    // The reader's offset is now 70, the length of the first record, while the new log will hold
    // only 18 bytes. A size below the offset is what shows that the file was started again.
    std::ofstream(log, std::ios::trunc).close();
    append("{\"kind\": \"error\"}\n");
    EXPECT_EQ(kinds(reader.poll()), Kinds{"error"});
}

TEST_F(LogReaderTest, EmittedRecordsRoundTripExactly) {
    diagnostic::PROGRESS_PATH = log;
    const std::string label = "Speakers \"Studio\" \\ Realtek\xC2\xAE \xF0\x9F\x8E\xB9";
    diagnostic::emit(
        "progress",
        {{"text", "Testing 64 samples / 4 buffers..."}, {"stage", "buffer"}, {"notes", 32}});
    diagnostic::emit("error", {{"text", label}});
    const std::string bytes = test_support::read_file(log);
    EXPECT_EQ(bytes, "{\"kind\": \"progress\", \"text\": \"Testing 64 samples / 4 buffers...\", "
                     "\"stage\": \"buffer\", \"notes\": 32}\n"
                     "{\"kind\": \"error\", \"text\": \"Speakers \\\"Studio\\\" \\\\ "
                     "Realtek\\u00ae \\ud83c\\udfb9\"}\n");
    LogReader reader(log);
    const auto records = reader.poll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["text"], label);
    EXPECT_EQ(records[0].begin().key(), "kind");
}

TEST_F(LogReaderTest, EmitIntoAMissingDirectoryFailsWithTheSystemMessage) {
    diagnostic::PROGRESS_PATH = dir / "missing" / "progress.jsonl";
    try {
        diagnostic::emit("progress", {{"text", "x"}});
        FAIL() << "emit must fail";
    } catch (const std::runtime_error& e) {
        // The error has to carry both the system's reason and the file name.
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("progress.jsonl"), std::string::npos);
    }
}

} // namespace
