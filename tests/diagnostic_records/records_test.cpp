/*
 * Checks that diagnostic records survive the trip from JSON text to typed fields and back to the
 * same text. Log lines are parsed, turned into records by from_json, and then written by the emit
 * functions to the file named by the shared diagnostic::PROGRESS_PATH, or turned back with
 * to_json. The path has to be set before the first emit and is reset before the file is read back
 * and compared. Other tests feed in partial, foreign or wrongly typed JSON and fix which fallback
 * each field takes.
 */
#include "diagnostic_core/progress_log.h"
#include "diagnostic_records/received_report.h"
#include "diagnostic_records/records.h"
#include "tests/support/calibration_rules_check.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using diagnostic::BudgetPercent;
using diagnostic::CalibrationReport;
using diagnostic::Json;
using diagnostic::ProgressRecord;
using diagnostic::received_report;
using diagnostic::RunContext;
using diagnostic::Stage;
using diagnostic::SystemInfo;
using diagnostic::TestProfile;
using diagnostic::TrialRecord;

namespace {

// Returns the lines without their line ends. A final newline adds no empty line at the end, and a
// file that can't be opened gives an empty vector rather than an error, so callers check the count
// before they trust a comparison.
std::vector<std::string> lines_of(const std::string& path) {
    // Binary mode hands over the bytes as they stand on each platform, which leaves a CR in front
    // of the LF to be removed by hand below.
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
    const std::string kind = record.at(diagnostic::KIND_MEMBER);
    // The kind decides both the record type and where it sits. A progress record shares the top
    // level with its kind, so the whole object is passed on, while a trial and a report are nested
    // under a member of their own.
    if (kind == diagnostic::KIND_PROGRESS) {
        diagnostic::emit_progress(ProgressRecord::from_json(record));
    } else if (kind == diagnostic::KIND_TRIAL) {
        diagnostic::emit_trial(TrialRecord::from_json(record.at(diagnostic::TRIAL_MEMBER)));
    } else if (kind == diagnostic::KIND_RESULT) {
        diagnostic::emit_result(CalibrationReport::from_json(record.at(diagnostic::REPORT_MEMBER)));
    } else {
        // Any other kind lands here and is written as an error line. A line of an unknown kind
        // that has a text would therefore come back with a different kind, and the byte comparison
        // would show it.
        diagnostic::emit_error(record.at(diagnostic::TEXT_MEMBER).get<std::string>());
    }
}

} // namespace

// The log of a real worker run (plus a trial whose driver did not open, a capped profile with
// an unknown core count and a passed report) reads into the records and is written again
// byte for byte: member order, integer against double, null, escapes.
TEST(Records, AWorkerLogIsWrittenAgainByteForByte) {
    const auto lines =
        lines_of(VELTRIC_SOURCE_DIR "/tests/diagnostic_records/data/worker_run.jsonl");
    // Without this floor a missing or emptied data file would give no lines, the loops below would
    // have nothing to do, and the test would pass without comparing anything.
    ASSERT_GT(lines.size(), 20u);
    const test_support::TempFolder folder("veltric-records");
    // The emit functions take their target from this global, not from an argument, so it is set
    // before the first line is written and stays the same for the whole loop.
    diagnostic::PROGRESS_PATH = folder / "progress.jsonl";
    for (const std::string& line : lines) {
        write_again(line);
    }
    // The reset comes before the assertions: a failing ASSERT returns from the test at once and
    // would otherwise leave the path pointing into a folder that is gone.
    diagnostic::PROGRESS_PATH.reset();
    const auto written = lines_of((folder / "progress.jsonl").string());
    // This has to be an ASSERT, because the loop below indexes both vectors by the length of the
    // first one.
    ASSERT_EQ(written.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(written[i], lines[i]) << "line " << i + 1;
    }
}

// The member names and their order, written out here rather than taken from the records, so
// that a writer and a reader that agree on a wrong name do not pass.
TEST(Records, MembersHaveTheirNamesInTheirOrder) {
    using Keys = std::vector<std::string>;
    // A default profile writes three members. The four set from cpu_rate onwards appear in the
    // JSON just when they hold a value, so the table below needs both a plain and a capped
    // profile.
    TestProfile capped;
    capped.mode = "quarter_core";
    capped.cpu_rate = 2500;
    capped.cpu_rate_flags = 5;
    capped.logical_processors = 2;
    capped.target_core_fraction = 0.25;
    // Each pair holds a record's JSON and the keys expected from it. The keys are vectors, so a
    // swapped order fails just as a missing or extra name does. Apart from the capped profile and
    // the progress record, the records are default-constructed.
    const std::vector<std::pair<Json, Keys>> cases = {
        {TrialRecord{}.to_json(), test_support::TRIAL_MEMBERS},
        {CalibrationReport{}.to_json(), test_support::REPORT_MEMBERS},
        {RunContext{}.to_json(),
         {"computer", "system", "soundfont", "soundfont_size", "soundfont_mtime_ns", "device",
          "sample_rate", "test_version"}},
        {SystemInfo{}.to_json(),
         {"cpu_model", "physical_cores", "logical_processors", "ram_total_bytes",
          "ram_available_bytes", "os", "os_build", "architecture", "captured_at"}},
        {TestProfile{}.to_json(), {"mode", "original_affinity", "affinity"}},
        {capped.to_json(),
         {"mode", "original_affinity", "affinity", "cpu_rate", "cpu_rate_flags",
          "logical_processors", "target_core_fraction"}},
        {diagnostic::Recommendation{}.to_json(), {"period_size", "periods"}},
        {ProgressRecord{"Testing...", Stage::buffer, 32}.to_json(),
         {"kind", "text", "stage", "notes"}},
    };
    for (const auto& [json, keys] : cases) {
        EXPECT_EQ(test_support::keys_of(json), keys) << json.dump();
    }

    // The four kinds of log line, as the worker appends them.
    const test_support::TempFolder folder("veltric-records");
    diagnostic::PROGRESS_PATH = folder / "progress.jsonl";
    // The two empty braces leave stage and notes without a value, and the expected line further
    // down has neither member.
    diagnostic::emit_progress({"Loading the selected SoundFont...", {}, {}});
    diagnostic::emit_trial(TrialRecord{});
    diagnostic::emit_result(CalibrationReport{});
    diagnostic::emit_error("Stopped");
    diagnostic::PROGRESS_PATH.reset();
    const auto lines = lines_of((folder / "progress.jsonl").string());
    // Four emits must give four lines: each call adds to the file instead of replacing what the
    // call before it wrote.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], R"({"kind": "progress", "text": "Loading the selected SoundFont..."})");
    // An empty stage is written as null in a trial, whereas a progress record leaves the member
    // out. Only the start of this line and the next is compared, as the key lists above already
    // cover the members.
    EXPECT_TRUE(lines[1].starts_with(R"({"kind": "trial", "trial": {"stage": null, )")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with(R"({"kind": "result", "report": {"context": {)")) << lines[2];
    EXPECT_EQ(lines[3], R"({"kind": "error", "text": "Stopped"})");
}

// A report as the log carries it, every member away from its fallback: each one reaches its
// field, and the record is written again in the same bytes.
TEST(Records, AResultLineReadsIntoEveryMemberAndIsWrittenAgainAsItWas) {
    const std::string line =
        R"({"kind": "result", "report": {)"
        R"("context": {"computer": "studio-pc", "system": "Linux-6.1-x86_64", )"
        R"("soundfont": "/srv/sf/ref.sf2", "soundfont_size": 4256804, )"
        R"("soundfont_mtime_ns": 1797240742596490615, "device": "Lautsprecher \u00ae", )"
        R"("sample_rate": 44100, "test_version": 1}, )"
        R"("started_at": 1797240746.6537514, )"
        R"("system_info": {"cpu_model": "AMD EPYC", "physical_cores": 2, )"
        R"("logical_processors": 4, "ram_total_bytes": 25275977728, )"
        R"("ram_available_bytes": 22842531840, "os": "Linux 6.1", "os_build": "#1 SMP", )"
        R"("architecture": "x86_64", "captured_at": 1797240746.654}, )"
        R"("trials": [{"stage": "confirmation", "test_notes": 32, "confirmation": true, )"
        R"("period_size": 512, "periods": 4, "passed": true, "driver_open": true, )"
        R"("render_blocks": 921, "render_p99_budget_percent": 61.5, )"
        R"("render_worst_budget_percent": 100, "callbacks": 213, )"
        R"("callback_frame_sizes": [256, 512], "callback_worst_budget_percent": 40.0, )"
        R"("late_callback_gaps": 3, "callback_errors": ["underrun"], )"
        R"("peak_synth_voices": 240, "estimated_queue_ms": 46.44}], )"
        R"("notes": 32, "effects": "Reverb and chorus enabled", "scope": "Synthetic", )"
        R"("test_profile": {"mode": "quarter_core", "original_affinity": [0, 1], )"
        R"("affinity": [1], "cpu_rate": 2500, "cpu_rate_flags": 5, "logical_processors": 2, )"
        R"("target_core_fraction": 0.25}, )"
        R"("sustained_note_capacity": 64, "sustained_capacity_buffer": 1024, )"
        R"("synthesis_cores": 2, "engine_voice_limit": 4096, "tested_note_capacity": 256, )"
        R"("capacity_buffer": 256, "note_capacity_is_ceiling": true, )"
        R"("recommendation": {"period_size": 512, "periods": 4}, )"
        R"("observed_cpu_core_percent": 37.5, "worker_rss_bytes": 123456789, )"
        R"("sample_rate_note": "Synthesis at 44.1 kHz.", "reference_soundfont_bytes": 4256804, )"
        R"("finished_at": 1797240900.25, "actual_latency_measured": true, )"
        R"("dropouts_measured": true, "limitations": ["One.", "Two."]}})";
    // The member name is spelled out here instead of using REPORT_MEMBER, so a change of that
    // constant can't slip through unnoticed.
    const CalibrationReport r = CalibrationReport::from_json(Json::parse(line).at("report"));

    EXPECT_EQ(r.context.computer, "studio-pc");
    EXPECT_EQ(r.context.system, "Linux-6.1-x86_64");
    EXPECT_EQ(r.context.soundfont, "/srv/sf/ref.sf2");
    EXPECT_EQ(r.context.soundfont_size, 4256804u);
    // This value is about 1.8e18, far above 2^53 (about 9.0e15), where a double no longer holds
    // every integer. Reading it through a double would change its last digits, so the field has to
    // stay an integer all the way.
    EXPECT_EQ(r.context.soundfont_mtime_ns, 1797240742596490615);
    EXPECT_EQ(r.context.device, "Lautsprecher \u00ae");
    EXPECT_EQ(r.context.sample_rate, 44100);
    EXPECT_EQ(r.context.test_version, 1);
    EXPECT_EQ(r.started_at, 1797240746.6537514);
    ASSERT_TRUE(r.system_info.has_value());
    EXPECT_EQ(r.system_info->cpu_model, "AMD EPYC");
    EXPECT_EQ(r.system_info->physical_cores, 2);
    EXPECT_EQ(r.system_info->logical_processors, 4);
    // The value needs more than 32 bits: 25275977728 is over five times 2^32, so a narrower field
    // would lose its upper part.
    EXPECT_EQ(r.system_info->ram_total_bytes, 25275977728u);
    EXPECT_EQ(r.system_info->ram_available_bytes, 22842531840u);
    EXPECT_EQ(r.system_info->os, "Linux 6.1");
    EXPECT_EQ(r.system_info->os_build, "#1 SMP");
    EXPECT_EQ(r.system_info->architecture, "x86_64");
    EXPECT_EQ(r.system_info->captured_at, 1797240746.654);

    // Stops the test before trials[0] is touched if the list was read as empty.
    ASSERT_EQ(r.trials.size(), 1u);
    const TrialRecord& t = r.trials[0];
    EXPECT_EQ(t.stage, Stage::confirmation);
    EXPECT_EQ(t.test_notes, 32);
    EXPECT_TRUE(t.confirmation);
    EXPECT_EQ(t.period_size, 512);
    EXPECT_EQ(t.periods, 4);
    EXPECT_TRUE(t.passed);
    EXPECT_TRUE(t.driver_open);
    EXPECT_EQ(t.render_blocks, 921);
    EXPECT_EQ(t.render_p99_budget_percent, 61.5);
    // The text had 100 here and 40.0 for the callback figure. Both are kept as a double, and the
    // whole flag remembers which of them came without a fraction, so that each can be written back
    // in its own form.
    EXPECT_EQ(t.render_worst_budget_percent.value, 100.0);
    EXPECT_TRUE(t.render_worst_budget_percent.whole);
    EXPECT_EQ(t.callbacks, 213);
    EXPECT_EQ(t.callback_frame_sizes, (std::vector<int>{256, 512}));
    EXPECT_EQ(t.callback_worst_budget_percent.value, 40.0);
    EXPECT_FALSE(t.callback_worst_budget_percent.whole);
    EXPECT_EQ(t.late_callback_gaps, 3);
    EXPECT_EQ(t.callback_errors, (std::vector<std::string>{"underrun"}));
    EXPECT_EQ(t.peak_synth_voices, 240);
    EXPECT_EQ(t.estimated_queue_ms, 46.44);

    EXPECT_EQ(r.notes, 32);
    EXPECT_EQ(r.effects, "Reverb and chorus enabled");
    EXPECT_EQ(r.scope, "Synthetic");
    EXPECT_EQ(r.test_profile.mode, "quarter_core");
    EXPECT_EQ(r.test_profile.original_affinity, (std::vector<int>{0, 1}));
    EXPECT_EQ(r.test_profile.affinity, (std::vector<int>{1}));
    EXPECT_EQ(r.test_profile.cpu_rate, 2500);
    EXPECT_EQ(r.test_profile.cpu_rate_flags, 5u);
    EXPECT_EQ(r.test_profile.logical_processors, 2);
    EXPECT_EQ(r.test_profile.target_core_fraction, 0.25);
    EXPECT_EQ(r.sustained_note_capacity, 64);
    EXPECT_EQ(r.sustained_capacity_buffer, 1024);
    EXPECT_EQ(r.synthesis_cores, 2);
    EXPECT_EQ(r.engine_voice_limit, 4096);
    EXPECT_EQ(r.tested_note_capacity, 256);
    EXPECT_EQ(r.capacity_buffer, 256);
    EXPECT_TRUE(r.note_capacity_is_ceiling);
    ASSERT_TRUE(r.recommendation.has_value());
    EXPECT_EQ(r.recommendation->period_size, 512);
    EXPECT_EQ(r.recommendation->periods, 4);
    EXPECT_EQ(r.observed_cpu_core_percent, 37.5);
    EXPECT_EQ(r.worker_rss_bytes, 123456789u);
    EXPECT_EQ(r.sample_rate_note, "Synthesis at 44.1 kHz.");
    EXPECT_EQ(r.reference_soundfont_bytes, 4256804u);
    EXPECT_EQ(r.finished_at, 1797240900.25);
    EXPECT_TRUE(r.actual_latency_measured);
    EXPECT_TRUE(r.dropouts_measured);
    EXPECT_EQ(r.limitations, (std::vector<std::string>{"One.", "Two."}));

    const test_support::TempFolder folder("veltric-records");
    diagnostic::PROGRESS_PATH = folder / "progress.jsonl";
    // Sends the typed record, not the parsed JSON, through the writer. A member that was read but
    // not written, or written in another number form, makes the single line differ.
    diagnostic::emit_result(r);
    diagnostic::PROGRESS_PATH.reset();
    EXPECT_EQ(lines_of((folder / "progress.jsonl").string()), std::vector<std::string>{line});
}

// Takes the four stages through their names and back. The match is exact: a capital letter, a
// trailing space or an empty name gives no stage rather than the nearest one.
TEST(Records, StageNamesReadBackAndOthersAreNoStage) {
    for (Stage stage : {Stage::buffer, Stage::confirmation, Stage::polyphony, Stage::sustain}) {
        EXPECT_EQ(diagnostic::stage_named(diagnostic::stage_name(stage)), stage);
    }
    for (const char* other : {"", "Buffer", "sustain ", "held"}) {
        EXPECT_EQ(diagnostic::stage_named(other), std::nullopt) << other;
    }
}

// Reports from other versions or edited by hand: unknown members are ignored, and a member
// that is missing, null or of another kind keeps its fallback.
// One answer for every surface: only an object with members is a report.
TEST(Records, OnlyAnObjectWithMembersIsAReceivedReport) {
    // The document is optional so that having no document and having a JSON null are separate
    // cases; both must be refused. The last two rows show that one member is enough, even one that
    // the report doesn't know.
    const struct {
        const char* name;
        std::optional<Json> document;
        bool report;
    } cases[] = {
        {"nothing", std::nullopt, false},
        {"empty object", Json::object(), false},
        {"array", Json::array({1}), false},
        {"null", Json(nullptr), false},
        {"number", Json(5), false},
        {"one member", Json::parse(R"({"tested_note_capacity": 96})"), true},
        {"foreign member", Json::parse(R"({"x": 1})"), true},
    };
    for (const auto& c : cases) {
        const auto received = received_report(c.document);
        EXPECT_EQ(received.has_value(), c.report) << c.name;
        if (received) {
            // A received report carries the JSON as it came next to the typed reading of it. With
            // {"x": 1} the document still holds x, while the typed part equals what from_json
            // makes of the same object.
            EXPECT_EQ(received->document, *c.document) << c.name;
            EXPECT_EQ(received->typed.to_json(),
                      CalibrationReport::from_json(*c.document).to_json())
                << c.name;
        }
    }
}

// The headroom member after every other one: absent in older reports and kept absent, null
// for a check without the stage, or the figures; each reads back and is written as it was.
TEST(Records, HeadroomIsAbsentNullOrItsFiguresAfterEveryOtherMember) {
    const Json figures = Json::parse(R"({"notes_at_half_load": 790, "times_reference": 3.09,
        "counts": [{"notes": 256, "median_budget_percent": 14.5},
                   {"notes": 360, "median_budget_percent": 55.25}]})");
    // The three states are an empty optional, an optional that holds a JSON null, and one that
    // holds the figures. The second has a value, so it is added to the document as null and must
    // not be mixed up with the first.
    for (const std::optional<Json>& member :
         {std::optional<Json>(), std::optional<Json>(nullptr), std::optional<Json>(figures)}) {
        SCOPED_TRACE(member ? member->dump() : "absent");
        Json document = CalibrationReport{}.to_json();
        // Added ahead of the headroom member, since that one is expected to be the last key when
        // the report is written again.
        document[diagnostic::WHY_MEMBER] = diagnostic::WhyRecord{}.to_json();
        if (member) {
            document[diagnostic::HEADROOM_MEMBER] = *member;
        }
        const CalibrationReport typed = CalibrationReport::from_json(document);
        EXPECT_EQ(typed.to_json(), document);
        EXPECT_EQ(typed.headroom.has_value(), member.has_value());
        // The typed field has a value for a null member as well, which lets the null be written
        // back. Code that wants figures has to ask measured_headroom, which gives a null pointer
        // both for an absent and for a null member.
        EXPECT_EQ(typed.measured_headroom() != nullptr, member && !member->is_null());
        if (member) {
            EXPECT_EQ(test_support::keys_of(typed.to_json()).back(), diagnostic::HEADROOM_MEMBER);
        }
    }
    const auto read = diagnostic::HeadroomRecord::from_json(figures);
    EXPECT_EQ(read.notes_at_half_load, 790);
    EXPECT_EQ(read.counts.size(), 2u);
    EXPECT_EQ(read.counts[1].median_budget_percent, 55.25);
    // These figures carry no lower_bound member, and 790 is not the older ceiling, so the answer
    // is no.
    EXPECT_FALSE(read.lower_bound());
    // An earlier version's report has no "lower_bound": its figure is one at that version's
    // ceiling, and only there. A report that says so is taken at its word.
    for (const auto& [document, lower_bound] : std::vector<std::pair<const char*, bool>>{
             {R"({"notes_at_half_load": 1024, "times_reference": 4.0})", true},
             {R"({"notes_at_half_load": 790, "times_reference": 3.09})", false},
             {R"({"notes_at_half_load": 1562, "lower_bound": false, "times_reference": 6.1})",
              false},
             {R"({"notes_at_half_load": 16376, "lower_bound": true, "times_reference": 63.97})",
              true},
         }) {
        // In the first two rows the answer comes from the figure: 1024 counts as a lower bound,
        // 790 doesn't. In the last two the member decides, so 1562 with false stays false although
        // it lies above 1024.
        SCOPED_TRACE(document);
        const auto headroom = diagnostic::HeadroomRecord::from_json(Json::parse(document));
        EXPECT_EQ(headroom.lower_bound(), lower_bound);
        // The expectation is taken from the input text itself. A bound worked out from the figure
        // 1024 must not turn into a written member, or an older report would change when it is
        // saved again.
        EXPECT_EQ(headroom.to_json().contains("lower_bound"),
                  std::string(document).find("lower_bound") != std::string::npos)
            << "an earlier report is written back as it was";
    }
    // Another kind reads as figures without a count, which stand for no headroom.
    const CalibrationReport odd = CalibrationReport::from_json(Json::parse(R"({"headroom": 3})"));
    // A number in place of the object still sets the field, so has_value alone doesn't tell
    // whether there are figures to show.
    EXPECT_TRUE(odd.headroom.has_value());
    EXPECT_EQ(odd.measured_headroom(), nullptr);
}

TEST(Records, ReadingIsTolerant) {
    // The fallbacks of a report read from an empty object. The same report is the yardstick for
    // the inputs below that aren't objects.
    const CalibrationReport empty = CalibrationReport::from_json(Json::object());
    EXPECT_EQ(empty.tested_note_capacity, 0);
    EXPECT_EQ(empty.sustained_note_capacity, 0);
    EXPECT_FALSE(empty.note_capacity_is_ceiling);
    EXPECT_FALSE(empty.recommendation.has_value());
    EXPECT_TRUE(empty.trials.empty());
    EXPECT_FALSE(empty.system_info.has_value());
    // Missing texts fall back to "Unknown" and the missing RAM total to 0, but a missing core
    // count stays without a value, so it can't be taken for a count of zero.
    const SystemInfo no_facts = SystemInfo::from_json(Json::object());
    EXPECT_EQ(no_facts.cpu_model, "Unknown");
    EXPECT_EQ(no_facts.os, "Unknown");
    EXPECT_EQ(no_facts.architecture, "Unknown");
    EXPECT_EQ(no_facts.ram_total_bytes, 0u);
    EXPECT_FALSE(no_facts.physical_cores.has_value());

    for (const Json& not_an_object : {Json(nullptr), Json(3), Json::array({1, 2}), Json("x")}) {
        // Null, a number, an array and a text must each read without an exception and give the
        // same report as an empty object.
        EXPECT_EQ(CalibrationReport::from_json(not_an_object).to_json(), empty.to_json());
    }

    // Each member here is wrong in its own way, and none of them may spoil its neighbours. The 999
    // sits inside an unknown member and must not reach the outer field of the same name.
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
    // A fraction is cut off, not rounded: 96.9 gives 96. The text "128" in the next check is not
    // converted and leaves 0.
    EXPECT_EQ(odd.tested_note_capacity, 96);
    EXPECT_EQ(odd.sustained_note_capacity, 0);
    // The number 1 is not accepted as true; the flag wants a JSON boolean.
    EXPECT_FALSE(odd.note_capacity_is_ceiling);
    ASSERT_TRUE(odd.recommendation.has_value());
    // The recommendation is kept although its periods member is missing.
    EXPECT_EQ(odd.recommendation->period_size, 256);
    EXPECT_FALSE(odd.capacity_buffer.has_value());
    // The field is unsigned, so -5 gives 0 instead of wrapping round to a huge size.
    EXPECT_EQ(odd.worker_rss_bytes, 0u);
    ASSERT_TRUE(odd.system_info.has_value());
    EXPECT_EQ(odd.system_info->cpu_model, "Unknown");
    EXPECT_FALSE(odd.system_info->physical_cores.has_value());
    EXPECT_EQ(odd.system_info->logical_processors, 8);
    EXPECT_EQ(odd.system_info->ram_total_bytes, 17179869184u);
    ASSERT_EQ(odd.trials.size(), 2u);
    // An unknown stage name costs the trial its stage only; the rest of that trial is still read,
    // as the next checks show.
    EXPECT_FALSE(odd.trials[0].stage.has_value());
    EXPECT_TRUE(odd.trials[0].passed);
    EXPECT_EQ(odd.trials[0].render_p99_budget_percent, 12.5);
    EXPECT_EQ(odd.trials[0].render_worst_budget_percent.value, 100.0);
    // A kept error that is no text still counts as an error.
    EXPECT_EQ(odd.trials[0].callback_errors, (std::vector<std::string>{"render", "7"}));
    EXPECT_EQ(odd.trials[1].stage, Stage::polyphony);
    // 1e99 is far outside the range of an int, so the field takes its fallback of 0 rather than
    // the largest int.
    EXPECT_EQ(odd.trials[1].test_notes, 0);
    EXPECT_FALSE(odd.trials[1].render_p99_budget_percent.has_value());
    EXPECT_FALSE(odd.trials[1].driver_open);
}

// The same value of 100 has two spellings in the log. The whole flag picks between them when
// writing and is set again from the spelling when reading.
TEST(Records, BudgetPercentsKeepTheirKind) {
    TrialRecord trial;
    trial.render_worst_budget_percent = BudgetPercent::nothing_judged();
    // The flag is false, so this 100 must be written with its fraction, as 100.0.
    trial.callback_worst_budget_percent = {100.0, false};
    const Json json = trial.to_json();
    EXPECT_EQ(diagnostic::to_log_json(json["render_worst_budget_percent"]), "100");
    EXPECT_EQ(diagnostic::to_log_json(json["callback_worst_budget_percent"]), "100.0");
    const TrialRecord back = TrialRecord::from_json(json);
    EXPECT_TRUE(back.render_worst_budget_percent.whole);
    EXPECT_FALSE(back.callback_worst_budget_percent.whole);

    // A whole number beyond the integer range is written again as the number it is.
    const TrialRecord huge = TrialRecord::from_json(Json::parse(
        R"({"render_worst_budget_percent": 18446744073709551615,
            "callback_worst_budget_percent": 9223372036854775807})"));
    // The input is 2^64 - 1. The nearest double is 2^64, and its shortest text with an exponent is
    // what gets written.
    EXPECT_EQ(diagnostic::to_log_json(huge.to_json()["render_worst_budget_percent"]),
              "1.8446744073709552e+19");
    // 2^63 - 1 still fits a signed 64-bit integer, but its nearest double is 2^63, which doesn't.
    // Turning that double back into such an integer would overflow, so this edge value is written
    // in the exponent form too.
    EXPECT_EQ(diagnostic::to_log_json(huge.to_json()["callback_worst_budget_percent"]),
              "9.223372036854776e+18");
}

// An empty stage or notes is left out, not written as null. Reading mirrors this: a record with
// nothing but a stage has no text and no notes, and a missing kind does no harm.
TEST(Records, ProgressRecordsWriteOnlyTheMembersTheyHold) {
    EXPECT_EQ(diagnostic::to_log_json(ProgressRecord{"Loading...", {}, {}}.to_json()),
              R"({"kind": "progress", "text": "Loading..."})");
    EXPECT_EQ(diagnostic::to_log_json(ProgressRecord{"Holding...", Stage::sustain, 64}.to_json()),
              R"({"kind": "progress", "text": "Holding...", "stage": "sustain", "notes": 64})");
    const ProgressRecord read = ProgressRecord::from_json(Json::parse(R"({"stage": "sustain"})"));
    EXPECT_FALSE(read.text.has_value());
    EXPECT_EQ(read.stage, Stage::sustain);
    EXPECT_FALSE(read.notes.has_value());
    const ProgressRecord whole = ProgressRecord::from_json(Json::parse(
        R"({"kind": "progress", "text": "Testing 96 simultaneous notes...", "stage": "polyphony", "notes": 96})"));
    EXPECT_EQ(whole.text, "Testing 96 simultaneous notes...");
    EXPECT_EQ(whole.stage, Stage::polyphony);
    EXPECT_EQ(whole.notes, 96);
}
