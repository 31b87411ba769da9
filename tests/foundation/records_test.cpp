/*
 * Checks that log records survive the way from JSON text into structs and back. The whole-log test
 * sends each line of a stored log through the from_json of its kind and the matching emit
 * function, then compares the two files line by line. The other tests build or parse single
 * records and look at the edges: unknown stage names, members of the wrong type, numbers out of
 * range, and whether a percentage is written as an integer or a double. Output goes to the global
 * PROGRESS_PATH, which has to be set before anything is emitted.
 */
#include "diagnostic_core/progress_log.h"
#include "diagnostic_core/records.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using diagnostic::BudgetPercent;
using diagnostic::CalibrationReport;
using diagnostic::Json;
using diagnostic::ProgressRecord;
using diagnostic::Stage;
using diagnostic::SystemInfo;
using diagnostic::TrialRecord;

namespace {

// Returns the lines without their ends. A file that cannot be opened gives an empty list, which
// the size checks of the caller catch.
std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The log's line ends are CR LF on Windows.
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// One log line read into its record and written again through the worker's own writer.
void write_again(const std::string& line) {
    const Json record = Json::parse(line);
    // A line without a kind throws here and fails the test instead of being passed over.
    const std::string kind = record.at(diagnostic::KIND_MEMBER);
    if (kind == diagnostic::KIND_PROGRESS) {
        diagnostic::emit_progress(ProgressRecord::from_json(record));
    } else if (kind == diagnostic::KIND_TRIAL) {
        // Trials and results are nested under a member of their own, while a progress record is
        // the whole object.
        diagnostic::emit_trial(TrialRecord::from_json(record.at(diagnostic::TRIAL_MEMBER)));
    } else if (kind == diagnostic::KIND_RESULT) {
        diagnostic::emit_result(CalibrationReport::from_json(record.at(diagnostic::REPORT_MEMBER)));
    } else {
        // Any kind not matched above is taken for an error, so a line of a new kind without a text
        // member throws.
        diagnostic::emit_error(record.at(diagnostic::TEXT_MEMBER).get<std::string>());
    }
}

} // namespace

// The log of a real worker run (plus a trial whose driver did not open, a capped profile with
// an unknown core count and a passed report) reads into the records and is written again
// byte for byte: member order, integer against double, null, escapes.
TEST(Records, AWorkerLogIsWrittenAgainByteForByte) {
    const auto lines = lines_of(VELTRIC_SOURCE_DIR "/tests/foundation/data/worker_run.jsonl");
    // Without a lower bound, an unreadable data file would give two empty lists, and the
    // comparison would pass without comparing anything.
    ASSERT_GT(lines.size(), 20u);
    const test_support::TempFolder folder("veltric-records");
    diagnostic::PROGRESS_PATH = folder / "progress.jsonl";
    for (const std::string& line : lines) {
        write_again(line);
    }
    // The path is global to the process, so it is cleared before later code could emit into this
    // test's folder.
    diagnostic::PROGRESS_PATH.reset();
    const auto written = lines_of((folder / "progress.jsonl").string());
    // Stops the test on a lost or extra line, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(written.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(written[i], lines[i]) << "line " << i + 1;
    }
}

TEST(Records, StageNamesReadBackAndOthersAreNoStage) {
    for (Stage stage : {Stage::buffer, Stage::confirmation, Stage::polyphony, Stage::sustain}) {
        EXPECT_EQ(diagnostic::stage_named(diagnostic::stage_name(stage)), stage);
    }
    // Names match exactly: case counts, and a trailing space is not trimmed.
    for (const char* other : {"", "Buffer", "sustain ", "held"}) {
        EXPECT_EQ(diagnostic::stage_named(other), std::nullopt) << other;
    }
}

// Reports from other versions or edited by hand: unknown members are ignored, and a member
// that is missing, null or of another kind keeps its fallback.
TEST(Records, ReadingIsTolerant) {
    const CalibrationReport empty = CalibrationReport::from_json(Json::object());
    EXPECT_EQ(empty.tested_note_capacity, 0);
    EXPECT_EQ(empty.sustained_note_capacity, 0);
    EXPECT_FALSE(empty.note_capacity_is_ceiling);
    EXPECT_FALSE(empty.recommendation.has_value());
    EXPECT_TRUE(empty.trials.empty());
    EXPECT_FALSE(empty.system_info.has_value());
    const SystemInfo no_facts = SystemInfo::from_json(Json::object());
    EXPECT_EQ(no_facts.cpu_model, "Unknown");
    EXPECT_EQ(no_facts.os, "Unknown");
    EXPECT_EQ(no_facts.architecture, "Unknown");
    EXPECT_EQ(no_facts.ram_total_bytes, 0u);
    EXPECT_FALSE(no_facts.physical_cores.has_value());

    for (const Json& not_an_object : {Json(nullptr), Json(3), Json::array({1, 2}), Json("x")}) {
        // The reports are compared through their JSON, which covers every member that is written.
        EXPECT_EQ(CalibrationReport::from_json(not_an_object).to_json(), empty.to_json());
    }

    const CalibrationReport odd = CalibrationReport::from_json(Json::parse(R"({
        "future": {"tested_note_capacity": 999},
        "tested_note_capacity": 96.9,
        "sustained_note_capacity": "128",
        "note_capacity_is_ceiling": 1,
        "recommendation": {"period_size": 256},
        "capacity_buffer": null,
        "worker_rss_bytes": -5,
        "system_info": {"cpu_model": null, "physical_cores": "two", "logical_processors": 8,
                        "ram_total_bytes": 17179869184},
        "trials": [{"stage": "warm-up", "passed": true, "render_p99_budget_percent": 12.5,
                    "render_worst_budget_percent": 100, "callback_errors": ["render", 7]},
                   {"stage": "polyphony", "test_notes": 1e99}]})"));
    // A fraction is cut off, not rounded: 96.9 gives 96, not 97.
    EXPECT_EQ(odd.tested_note_capacity, 96);
    // Numbers in text are not converted, so "128" leaves the fallback 0; likewise the number 1
    // below is not taken for true.
    EXPECT_EQ(odd.sustained_note_capacity, 0);
    EXPECT_FALSE(odd.note_capacity_is_ceiling);
    ASSERT_TRUE(odd.recommendation.has_value());
    EXPECT_EQ(odd.recommendation->period_size, 256);
    EXPECT_FALSE(odd.capacity_buffer.has_value());
    // A negative number does not fit the unsigned member and falls back to 0 instead of wrapping
    // to a huge size.
    EXPECT_EQ(odd.worker_rss_bytes, 0u);
    ASSERT_TRUE(odd.system_info.has_value());
    EXPECT_EQ(odd.system_info->cpu_model, "Unknown");
    EXPECT_FALSE(odd.system_info->physical_cores.has_value());
    EXPECT_EQ(odd.system_info->logical_processors, 8);
    // 17179869184 is 2^34, so this fails if the value passes through 32 bits.
    EXPECT_EQ(odd.system_info->ram_total_bytes, 17179869184u);
    ASSERT_EQ(odd.trials.size(), 2u);
    // An unknown stage empties only the stage; the rest of the trial is still read.
    EXPECT_FALSE(odd.trials[0].stage.has_value());
    EXPECT_TRUE(odd.trials[0].passed);
    EXPECT_EQ(odd.trials[0].render_p99_budget_percent, 12.5);
    EXPECT_EQ(odd.trials[0].render_worst_budget_percent.value, 100.0);
    // A kept error that is no text still counts as an error.
    EXPECT_EQ(odd.trials[0].callback_errors, (std::vector<std::string>{"render", "7"}));
    EXPECT_EQ(odd.trials[1].stage, Stage::polyphony);
    // 1e99 is beyond the range of int, where a plain conversion would be undefined, so the
    // fallback 0 stays.
    EXPECT_EQ(odd.trials[1].test_notes, 0);
    EXPECT_FALSE(odd.trials[1].render_p99_budget_percent.has_value());
    EXPECT_FALSE(odd.trials[1].driver_open);
}

TEST(Records, BudgetPercentsKeepTheirKind) {
    TrialRecord trial;
    trial.render_worst_budget_percent = BudgetPercent::nothing_judged();
    trial.callback_worst_budget_percent = {100.0, false};
    const Json json = trial.to_json();
    // The value is 100 in both members; only the whole flag differs, and it decides between "100"
    // and "100.0" in the log.
    EXPECT_EQ(diagnostic::to_log_json(json["render_worst_budget_percent"]), "100");
    EXPECT_EQ(diagnostic::to_log_json(json["callback_worst_budget_percent"]), "100.0");
    const TrialRecord back = TrialRecord::from_json(json);
    EXPECT_TRUE(back.render_worst_budget_percent.whole);
    EXPECT_FALSE(back.callback_worst_budget_percent.whole);

    // A whole number beyond the integer range is written again as the number it is.
    const TrialRecord huge = TrialRecord::from_json(Json::parse(
        R"({"render_worst_budget_percent": 18446744073709551615,
            "callback_worst_budget_percent": 9223372036854775807})"));
    // Both numbers are held as doubles: 2^64-1 rounds up to 2^64, and 2^63-1 to 2^63, which no
    // longer fits a signed 64-bit integer. They are therefore written in exponent form, not forced
    // into an integer.
    EXPECT_EQ(diagnostic::to_log_json(huge.to_json()["render_worst_budget_percent"]),
              "1.8446744073709552e+19");
    EXPECT_EQ(diagnostic::to_log_json(huge.to_json()["callback_worst_budget_percent"]),
              "9.223372036854776e+18");
}

TEST(Records, ProgressRecordsWriteOnlyTheMembersTheyHold) {
    // Empty optionals are left out of the object entirely, not written as null.
    EXPECT_EQ(diagnostic::to_log_json(ProgressRecord{"Loading...", {}, {}}.to_json()),
              R"({"kind": "progress", "text": "Loading..."})");
    EXPECT_EQ(diagnostic::to_log_json(ProgressRecord{"Holding...", Stage::sustain, 64}.to_json()),
              R"({"kind": "progress", "text": "Holding...", "stage": "sustain", "notes": 64})");
    // Reading does not ask for the kind, and a missing text stays empty, distinct from a text of
    // no characters.
    const ProgressRecord read = ProgressRecord::from_json(Json::parse(R"({"stage": "sustain"})"));
    EXPECT_FALSE(read.text.has_value());
    EXPECT_EQ(read.stage, Stage::sustain);
    EXPECT_FALSE(read.notes.has_value());
}
