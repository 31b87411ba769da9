/*
 * Tests reading a log of JSON lines step by step while it is still growing. Most tests append raw
 * bytes to a log in a temporary folder, poll a LogReader and compare the kinds of the records it
 * returns, often with its offset too. The reader remembers its place between polls, so these tests
 * turn on what moves that place: a finished line, a skipped line, a reset or a file that shrank.
 * The last two tests write through emit instead, which takes its target from the global
 * PROGRESS_PATH, so they set that first.
 */
#include "diagnostic_core/progress_log.h"
#include "diagnostic_records/log_reader.h"

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string_view>

namespace fs = std::filesystem;
using diagnostic::Json;
using diagnostic::LogReader;

namespace {

class LogReaderTest : public ::testing::Test {
protected:
    // Only the path is set and no file is created, which the missing file test relies on.
    void SetUp() override { log = dir / "progress.jsonl"; }

    // Binary mode keeps CR LF and LF exactly as given on every platform. The stream closes on
    // return, so the bytes are in the file before the next poll.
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

    // GoogleTest builds a new fixture object for each test, so each one gets a folder of its own
    // and no log is carried over.
    const test_support::TempFolder dir{"veltric-log"};
    fs::path log;
};

using Kinds = std::vector<std::string>;

// Both line ends a log may hold: the Linux worker writes LF, the Windows worker CR LF.
const std::string LINE_ENDS[] = {"\n", "\r\n"};

// What the worker's own writer produces on each platform: its line end, and the system's
// words for a folder that does not exist.
struct PlatformLog {
    const char* platform;
    const char* line_end;
    const char* missing_folder;
};
constexpr PlatformLog PLATFORM_LOGS[] = {
    {"windows", "\r\n", "[WinError 3] "},
    {"linux", "\n", "No such file or directory"},
};

const PlatformLog& this_platform() {
    for (const PlatformLog& row : PLATFORM_LOGS) {
        // The string_view makes this compare the characters; two plain character pointers would
        // compare addresses.
        if (std::string_view(row.platform) == VELTRIC_TARGET_PLATFORM)
            return row;
    }
    // A platform without a row fails every comparison.
    static constexpr PlatformLog NONE{"", "?", "?"};
    // The fallback row has static storage, so the returned reference stays valid after the call.
    return NONE;
}

TEST_F(LogReaderTest, MissingFileYieldsNothing) {
    LogReader reader(log);
    EXPECT_TRUE(reader.poll().empty());
    // The offset stays at zero, so a log created later would be read from its first byte.
    EXPECT_EQ(reader.offset(), 0u);
}

// A line is complete at its LF; a CR alone does not end it yet.
TEST_F(LogReaderTest, PartialLineWaitsForItsLineEnd) {
    for (const std::string& eol : LINE_ENDS) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
        // The log of the previous line end must go, because append adds to an existing file and
        // the new reader starts at its beginning.
        fs::remove(log);
        LogReader reader(log);
        // One whole line and the first part of a second, cut in the middle of a word. Only the
        // first may be returned, and the next poll must not return it again.
        append(R"({"kind": "progress", "text": "a"})" + eol + R"({"kind": "tri)");
        EXPECT_EQ(kinds(reader.poll()), Kinds{"progress"});
        EXPECT_TRUE(reader.poll().empty());
        // Adds the rest of the record and the line end without its last character: nothing for LF,
        // a lone CR for CR LF. The record is complete JSON by now, but it must still wait for the
        // LF.
        append(R"(al", "trial": {"stage": "buffer"}})" + eol.substr(0, eol.size() - 1));
        EXPECT_TRUE(reader.poll().empty());
        append("\n");
        const auto records = reader.poll();
        ASSERT_EQ(kinds(records), Kinds{"trial"});
        EXPECT_EQ(records[0]["trial"]["stage"], "buffer");
        EXPECT_TRUE(reader.poll().empty());
        EXPECT_EQ(reader.offset(), fs::file_size(log));
    }
}

TEST_F(LogReaderTest, OnePollTakesEveryCompleteRecordInOrder) {
    const std::string lines[] = {
        R"({"kind": "progress"})",
        R"({"kind": "mystery"})", // unknown kind: skipped
        "not json at all",        // never written by our worker: skipped
        "[1, 2]",                 // not an object: skipped
        R"({"kind": "trial"})",
        R"({"kind": "soak_status", "seconds_played": 1.0})",
        R"({"kind": "result", "report": {}})",
        R"({"kind": "error", "text": "x"})",
    };
    for (const std::string& eol : LINE_ENDS) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CR LF");
        fs::remove(log);
        LogReader reader(log);
        std::string bytes;
        for (const std::string& line : lines)
            bytes += line + eol;
        append(bytes);
        EXPECT_EQ(kinds(reader.poll()),
                  (Kinds{"progress", "trial", "soak_status", "result", "error"}));
        // Skipped lines move the offset as well. If they did not, the reader would stop at the
        // first bad line or meet it again at every poll.
        EXPECT_EQ(reader.offset(), fs::file_size(log));
    }
}

TEST_F(LogReaderTest, EmptiedLogIsReadFromTheStartAfterReset) {
    LogReader reader(log);
    append("{\"kind\": \"progress\", \"text\": \"first run, quite a long line\"}\n");
    EXPECT_EQ(reader.poll().size(), 1u);
    std::ofstream(log, std::ios::trunc).close();
    // Makes the reader forget its place in the old content, so that the next line is read from the
    // start of the emptied file.
    reader.reset();
    append("{\"kind\": \"error\"}\n");
    EXPECT_EQ(kinds(reader.poll()), Kinds{"error"});
}

// The first record takes 70 bytes and the new one 18, so the remembered offset lies past the end
// of the file. A reader that kept it would miss the new record.
TEST_F(LogReaderTest, TruncatedLogWithoutResetRestartsAtZero) {
    LogReader reader(log);
    append("{\"kind\": \"progress\", \"text\": \"a long first record of an earlier run\"}\n");
    reader.poll();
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
    // The raw bytes are compared before any parsing, so spacing, escapes and the platform's line
    // end are checked as written. The reader then has to recover the original label from the
    // escaped text.
    const std::string bytes = test_support::read_file(log);
    const std::string eol = this_platform().line_end;
    EXPECT_EQ(bytes, "{\"kind\": \"progress\", \"text\": \"Testing 64 samples / 4 buffers...\", "
                     "\"stage\": \"buffer\", \"notes\": 32}" +
                         eol +
                         "{\"kind\": \"error\", \"text\": \"Speakers \\\"Studio\\\" \\\\ "
                         "Realtek\\u00ae \\ud83c\\udfb9\"}" +
                         eol);
    LogReader reader(log);
    const auto records = reader.poll();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(reader.offset(), bytes.size());
    EXPECT_EQ(records[1]["text"], label);
    // The kind must be the first member of the line, ahead of those passed to emit.
    EXPECT_EQ(records[0].begin().key(), "kind");
}

TEST_F(LogReaderTest, EmitIntoAMissingDirectoryFailsWithTheSystemMessage) {
    // The parent folder does not exist, and emit must report that instead of creating it or
    // dropping the record.
    diagnostic::PROGRESS_PATH = dir / "missing" / "progress.jsonl";
    try {
        diagnostic::emit("progress", {{"text", "x"}});
        // FAIL records the failure and leaves the test, so an emit that returns normally cannot
        // pass unnoticed.
        FAIL() << "emit must fail";
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(this_platform().missing_folder), std::string::npos) << message;
        // The message has to name the file as well as the system's reason.
        EXPECT_NE(message.find("progress.jsonl"), std::string::npos) << message;
    }
}

} // namespace
