// The check history as programs leave it: the newest HISTORY_SIZE kept, files that are no
// history entries passed over with one warning each, and programs finishing at the same
// moment each keeping a whole file of their own.

#include "diagnostic_records/json_text.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "veltric/console/history.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using diagnostic::Json;
using test_support::write_file;
using veltric::HISTORY_SIZE;
using veltric::HistoryEntry;
using veltric::keep_in_history;
using veltric::read_history;

// A report that tells its check apart by its tested capacity.
std::string report_text(int tested, const std::string& padding = "") {
    Json report = {{"context", {{"device", "Speakers"}}},
                   {"sustained_note_capacity", 32},
                   {"tested_note_capacity", tested},
                   {"recommendation", {{"period_size", 256}, {"periods", 4}}}};
    // The field is left out when there is no padding, so ordinary reports stay short and only the
    // tests that ask for bulk get it.
    if (!padding.empty()) {
        report["padding"] = padding;
    }
    return diagnostic::to_log_json(report);
}

// Keeps the order of the entries. An entry without a report, or whose report lacks the field,
// gives -1, so it shows up as a mismatch in the compared lists instead of being dropped.
std::vector<int> tested_of(const std::vector<HistoryEntry>& entries) {
    std::vector<int> tested;
    for (const HistoryEntry& entry : entries) {
        tested.push_back(entry.report ? entry.report->value("tested_note_capacity", -1) : -1);
    }
    return tested;
}

// Counts everything directly in the folder, foreign and half-written files included, so the tests
// also notice leftovers that read_history would not list.
std::size_t files_in(const fs::path& folder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(History, KeepsTheNewestHundredAndLeavesOtherFilesAlone) {
    const test_support::TempFolder dir("veltric-history");
    const fs::path folder = dir / "history";
    fs::create_directories(folder);
    write_file(folder / "notes.txt", "mine");
    // Three more than fit. With a HISTORY_SIZE of 100, checks 1 to 103 are kept in turn, 1 to 3
    // must go, and the listing must run from 103 down to 4.
    const std::size_t total = HISTORY_SIZE + 3;
    for (int tested = 1; tested <= static_cast<int>(total); ++tested) {
        keep_in_history(report_text(tested), std::nullopt, folder);
    }
    std::vector<std::string> warnings;
    const std::vector<HistoryEntry> entries = read_history(warnings, folder);
    std::vector<int> newest_first;
    for (int tested = static_cast<int>(total); tested > 3; --tested) {
        newest_first.push_back(tested);
    }
    EXPECT_EQ(tested_of(entries), newest_first);
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    // The extra one is notes.txt: it neither counts towards the limit nor falls to the cleanup.
    EXPECT_EQ(files_in(folder), HISTORY_SIZE + 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "skipped " + (folder / "notes.txt").string() + ": not a history file");
}

TEST(History, SkipsEveryFileThatIsNoEntryWithOneWarning) {
    const test_support::TempFolder dir("veltric-history");
    const fs::path folder = dir / "history";
    // Each name below adds its two digits of seconds to this stamp, so the stamped rows run from
    // oldest to newest.
    const std::string stamp = "20261215T0645";
    const struct {
        std::string name;
        std::string text;
        const char* reason; // nullptr: listed; "": passed over without a word
    } files[] = {
        {stamp + "01.000000Z-10-0000000a.json", report_text(96), nullptr},
        {stamp + "02.000000Z-10-0000000b-series-00c0ffee-2of3.json", R"({"error": "gone"})",
         nullptr},
        {stamp + "03.000000Z-10-0000000c.json", report_text(64).substr(0, 30),
         "not whole JSON (damaged)"},
        {stamp + "04.000000Z-10-0000000d.json", R"({"name": "a package"})",
         "holds no check report"},
        {stamp + "05.000000Z-10-0000000e.json", "[1, 2]", "holds no check report"},
        {stamp + "06.000000Z-10-0000000f.json", R"({"kind": "result", "report": 3})",
         "a \"result\" record without a report object"},
        {"last-report.json", report_text(32), "not a history file"},
        {"notes.txt", "mine", "not a history file"},
        // Another program's file while it is being written.
        {stamp + "07.000000Z-11-00000010.json.Ab12Cd", report_text(1).substr(0, 9), ""},
    };
    fs::create_directories(folder);
    for (const auto& file : files) {
        write_file(folder / file.name, file.text);
    }
    std::vector<std::string> warnings;
    const std::vector<HistoryEntry> entries = read_history(warnings, folder);

    // A set, because the order of the warnings is not part of what is tested. The size check
    // further down catches a file warned about twice, which the set would hide.
    std::set<std::string> expected_warnings;
    for (const auto& file : files) {
        if (file.reason != nullptr && *file.reason != '\0') {
            expected_warnings.insert("skipped " + (folder / file.name).string() + ": " +
                                     file.reason);
        }
    }
    EXPECT_EQ(std::set<std::string>(warnings.begin(), warnings.end()), expected_warnings);
    EXPECT_EQ(warnings.size(), expected_warnings.size());
    // Newest first puts files[1], at second 02, ahead of files[0], at second 01.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].file, folder / files[1].name);
    EXPECT_FALSE(entries[0].report);
    EXPECT_EQ(entries[0].error, "gone");
    // The text of this file holds only an error, so the tag has to come from its name:
    // "-series-00c0ffee-2of3" gives run 2 of 3.
    EXPECT_EQ(entries[0].series, (veltric::SeriesTag{"00c0ffee", 2, 3}));
    EXPECT_EQ(tested_of({entries[1]}), std::vector<int>{96});
    EXPECT_FALSE(entries[1].series);
}

// Eight programs keep a large check each at the same moment into a history one short of full
// of older checks, so that they also clean up at once, while a reader lists it the whole time.
TEST(History, ProgramsFinishingAtOnceEachKeepAWholeFile) {
    const test_support::TempFolder dir("veltric-history");
    const fs::path folder = dir / "history";
    fs::create_directories(folder);
    const std::size_t older = HISTORY_SIZE - 1;
    for (std::size_t i = 0; i < older; ++i) {
        char name[64];
        // The running number fills the six digits after the point, so the names are distinct, sort
        // by age and, dated 2020, are older than the checks kept below.
        std::snprintf(name, sizeof name, "20200101T000000.%06zuZ-1-00000000.json", i);
        // The capacity 1000 lies outside 1 to 8, so an older check can't pass for one of the
        // programs' own.
        write_file(folder / name, report_text(1000));
    }
    constexpr int PROGRAMS = 8;
    const std::string padding(1 << 20, 'x');
    // A starting gate: nothing is ever written to it. A read blocks while any copy of the write
    // end is open, which is why each child closes its own copy before reading.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> programs;
    for (int i = 1; i <= PROGRAMS; ++i) {
        const std::string text = report_text(i, padding);
        const pid_t pid = fork();
        if (pid == 0) {
            // All go when the test closes its end of the pipe.
            close(start[1]);
            char go = 0;
            [[maybe_unused]] const auto ignored = read(start[0], &go, 1);
            try {
                keep_in_history(text, std::nullopt, folder);
                // Leaves at once, so the child neither goes on with the rest of the test nor runs
                // the exit work it inherited from the parent.
                _exit(0);
            } catch (...) {
                _exit(1);
            }
        }
        ASSERT_GT(pid, 0);
        programs.push_back(pid);
    }
    close(start[0]);
    close(start[1]);

    // Every listing while they write and clean up finds only whole checks.
    std::vector<std::string> warnings;
    // -1 marks a program that has not been reaped yet. It is tested before waitpid, so a finished
    // program is not waited for twice.
    std::vector<int> statuses(PROGRAMS, -1);
    for (int running = PROGRAMS; running > 0;) {
        read_history(warnings, folder);
        for (int i = 0; i < PROGRAMS; ++i) {
            int status = 0;
            if (statuses[i] == -1 && waitpid(programs[i], &status, WNOHANG) == programs[i]) {
                // A program ended by a signal counts as 128, apart from the 0 and 1 that the
                // children exit with.
                statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                --running;
            }
        }
    }
    EXPECT_EQ(statuses, std::vector<int>(PROGRAMS, 0));
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    const std::vector<HistoryEntry> entries = read_history(warnings, folder);
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(entries.size(), HISTORY_SIZE);
    std::vector<int> newest(PROGRAMS);
    std::transform(
        entries.begin(), entries.begin() + PROGRAMS, newest.begin(),
        [](const HistoryEntry& entry) { return entry.report->value("tested_note_capacity", -1); });
    // The programs may finish in any order, so only which checks are the newest eight is compared,
    // not their sequence.
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(newest, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    for (auto entry = entries.begin(); entry != entries.begin() + PROGRAMS; ++entry) {
        // Its size only: a failure would print the whole text otherwise.
        EXPECT_EQ(entry->report->value("padding", "").size(), padding.size()) << entry->file;
    }
    // One short of full plus eight makes seven too many; those must be gone, with no unfinished
    // file left beside the entries.
    EXPECT_EQ(files_in(folder), HISTORY_SIZE);
}

} // namespace
