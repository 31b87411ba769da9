// Whole console runs of the real executable against the private null sink with the
// installed reference SoundFont: a calibration to its verdict, files and history, and a run
// whose output cannot be opened. (Runs cancelled by a signal:
// tests/lifecycle/supervisor_end_test.)

#include "console_program.h"
#include "diagnostic_records/json_text.h"
#include "tests/support/calibration_report_check.h"
#include "tests/support/program_root.h"
#include "veltric/console/history.h"
#include "veltric_core/latency_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace console_test;
using diagnostic::Json;

const fs::path SOUNDFONT = fs::path(VELTRIC_BUILD_ROOT) / "runtime" / "reference.sf2";

#define SKIP_WITHOUT_REFERENCE()                                                                   \
    if (!fs::exists(SOUNDFONT)) {                                                                  \
        GTEST_SKIP() << SOUNDFONT << " is missing: scripts/setup generates it";                    \
    }

std::string joined(const std::vector<std::string>& paragraphs) {
    std::string text;
    for (const std::string& paragraph : paragraphs) {
        text += (text.empty() ? "" : "\n\n") + paragraph;
    }
    return text;
}

// The verdict's title and its paragraphs up to the last one, which tells where the details
// are, in the words the user reads, worked out from the report's own members.
struct Verdict {
    std::string title;
    std::vector<std::string> paragraphs;
};

Verdict expected_verdict(const Json& report) {
    const int held = report["sustained_note_capacity"];
    const int tested = report["tested_note_capacity"];
    if (report["recommendation"].is_object() && tested >= 32) {
        Verdict v{"Great news! Your computer passed.",
                  {"Your computer played " + std::to_string(held) +
                       " notes together in our held-note test.",
                   "It also handled " + std::to_string(tested) +
                       " notes at once when we played large chords again and again. This is the "
                       "tougher part of the test."}};
        if (held == 256 || report["note_capacity_is_ceiling"] == true) {
            v.paragraphs.emplace_back("256 notes is the highest number we check. Passing that "
                                      "stage means your computer may be able to handle more.");
        }
        v.paragraphs.emplace_back(
            "These results give you an idea of what to expect from Orvalis with the sounds and "
            "music used in this test. Different sounds, songs and other programs running on your "
            "computer can change the result.");
        return v;
    }
    bool driver_opened = false, late = false, busy = false, callback_failed = false;
    for (const Json& trial : report["trials"]) {
        driver_opened = driver_opened || trial["driver_open"] == true;
        late = late || trial["late_callback_gaps"] != 0;
        // The pass rule's limits: worst block 85 % of its audio time, 99th percentile 50 %.
        const Json& p99 = trial["render_p99_budget_percent"];
        busy = busy || trial["render_worst_budget_percent"].get<double>() >= 85.0 ||
               (p99.is_number() && p99.get<double>() >= 50.0);
        callback_failed = callback_failed || !trial["callback_errors"].empty();
    }
    std::string reasons;
    const auto reason = [&reasons](bool given, const std::string& text) {
        if (given) {
            reasons += (reasons.empty() ? "\u2022 " : "\n\u2022 ") + text;
        }
    };
    reason(!driver_opened, "We could not use your selected speakers or headphones.");
    reason(late, "Your computer sometimes kept the music waiting.");
    reason(busy, "Your computer had too little spare time to keep up comfortably.");
    reason(callback_failed, "Something went wrong while creating the test sounds.");
    reason(reasons.empty(),
           "Your computer did not pass our final check with 32 notes playing together.");
    return {"Hmm\u2026 we might have a problem.",
            {"We could not give your computer a passing result because:", reasons,
             "Close other busy programs, check your speakers or headphones, and try again. "
             "Orvalis may still work with simpler music or different sounds."}};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

TEST(ConsoleRun, ACalibrationPrintsTheVerdictAndWritesTheRequestedFiles) {
    SKIP_WITHOUT_REFERENCE();
    const fs::path dir = fresh_dir("full");
    fs::create_directories(dir / "tmp");
    const Finished run = run_veltric(
        {"--console", "--json", (dir / "result.json").string(), "--save-report",
         (dir / "verdict.txt").string(), "--save-technical", (dir / "technical.txt").string()},
        {{"TMPDIR", (dir / "tmp").string()}, {"XDG_STATE_HOME", (dir / "state").string()}});

    const std::string text = read_file(dir / "result.json");
    ASSERT_FALSE(text.empty()) << run.out << run.err;
    EXPECT_NE(text.back(), '\n');
    const Json report = Json::parse(text);
    ASSERT_FALSE(report.contains("error")) << text;
    EXPECT_EQ(diagnostic::to_log_json(report), text) << "not in result.json's encoding";
    // The history keeps the same text.
    std::vector<std::string> warnings;
    const auto kept = veltric::read_history(warnings, dir / "state/veltric/history");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0].file), text);
    test_support::expect_consistent_report(report, SOUNDFONT);
    // No --output: the first listed output, the null sink.
    EXPECT_EQ(report["context"]["device"], "Veltric Silent Output");
    Verdict verdict = expected_verdict(report);
    EXPECT_EQ(run.status, verdict.title == "Great news! Your computer passed." ? 0 : 1);
    verdict.paragraphs.insert(
        verdict.paragraphs.end(),
        {"This short test is a guide, not a promise. It does not measure the delay you hear "
         "when playing a key.",
         "No settings have been changed. Your results stay on your computer."});

    // The verdict file is the window's: it ends with the pointer to "Info for geeks".
    std::vector<std::string> in_window = verdict.paragraphs;
    in_window.emplace_back(
        "For details about your computer and the measurements, choose Info for geeks.");
    EXPECT_EQ(read_file(dir / "verdict.txt"),
              "Orvalis Veltric\n\n" + verdict.title + "\n\n" + joined(in_window));
    // The terminal's ends with the command that shows them, then with what to try first when
    // the check found something (a busy machine beside the test), and, for an ordinary user's
    // run not permitted realtime scheduling, with the hint on that unless a finding says it.
    std::vector<std::string> in_terminal = verdict.paragraphs;
    in_terminal.push_back("For details about your computer and the measurements, run: " + PROGRAM +
                          " --show-report " + (dir / "result.json").string() + " --technical");
    std::string printed = verdict.title + "\n\n" + joined(in_terminal) + "\n";
    const Json& findings = report["why"]["findings"];
    bool realtime_found = false;
    if (!findings.empty()) {
        printed += "\nWhat to try first:\n";
        for (std::size_t i = 0; i < findings.size(); ++i) {
            printed += std::to_string(i + 1) + ". " + findings[i]["what"].get<std::string>() +
                       "\n   Evidence: " + findings[i]["evidence"].get<std::string>() +
                       "\n   What to change: " + findings[i]["change"].get<std::string>() + "\n";
            realtime_found = realtime_found || findings[i]["kind"] == "no_realtime";
        }
    }
    for (const Json& limitation : report["limitations"]) {
        if (realtime_found) {
            break;
        }
        if (limitation == "The worker ran at normal priority: raising it was not permitted." ||
            limitation == "The audio thread ran without realtime scheduling.") {
            printed += "\nHint: realtime scheduling was not permitted. Allowing it (the audio "
                       "group's rtprio and memlock limits, or rtkit) often lets audio run with "
                       "smaller buffers.\n";
            break;
        }
    }
    // Then the headroom beyond the reference load, when the check measured it.
    if (const Json& headroom = report["headroom"]; headroom.is_object()) {
        bool reached_half = false;
        for (const Json& count : headroom["counts"]) {
            reached_half = reached_half || count["median_budget_percent"].get<double>() >= 50.0;
        }
        const std::string bound = reached_half ? "" : "more than ";
        char times[16];
        std::snprintf(times, sizeof times, "%.1f", headroom["times_reference"].get<double>());
        printed += "\nHeadroom: " + (reached_half ? std::string("about ") : bound) + times +
                   " times the reference load (" + bound +
                   std::to_string(headroom["notes_at_half_load"].get<int>()) +
                   " notes at half load)\n";
    }
    // Then the delay from key to sound (its words are latency_text_test's).
    if (const Json& latency = report["latency"]; latency.is_object()) {
        printed +=
            "\n" + veltric::latency_line(diagnostic::LatencyRecord::from_json(latency)) + "\n";
    } else if (report.contains("latency_not_measured")) {
        printed += "\n" + veltric::latency_missing_line(report["latency_not_measured"]) + "\n";
    }
    EXPECT_EQ(run.out, printed);
    // --show-report prints the same verdict of the file.
    const Finished shown = run_veltric({"--show-report", (dir / "result.json").string()});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, run.out);
    const Finished technical =
        run_veltric({"--show-report", (dir / "result.json").string(), "--technical"});
    EXPECT_EQ(read_file(dir / "technical.txt") + "\n", technical.out);

    // Not a terminal: one status line per trial, the last counting them all.
    const auto status = lines_of(run.err);
    ASSERT_EQ(status.size(), report["trials"].size()) << run.err;
    EXPECT_NE(
        status.back().find(" \u00b7 " + std::to_string(status.size()) + " trials done \u00b7 "),
        std::string::npos)
        << status.back();
    EXPECT_TRUE(leftover_run_dirs(dir / "tmp").empty());
}

TEST(ConsoleRun, ASoundFontThatCannotBeLoadedEndsWithoutResult) {
    const test_support::ProgramRoot root("veltric-unfinished");
    root.spoil_soundfont();
    const fs::path dir = root / "runs";
    fs::create_directories(dir);
    const std::string details =
        "For details about your computer and the measurements, run: " + root.program() +
        " --show-report";
    const fs::path kept = dir / "state/veltric/last-report.json";
    // A state "folder" that is a file: the report cannot be kept, and the verdict says nothing
    // of it.
    write_file(dir / "state-file", "");
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string state;
        fs::path file;         // where the report lands; empty: nowhere
        std::string last_line; // the verdict's, after the error line
    } cases[] = {
        {"json",
         {"--json", (dir / "result.json").string()},
         (dir / "state").string(),
         dir / "result.json",
         details + " " + (dir / "result.json").string() + " --technical"},
        {"kept",
         {},
         (dir / "state").string(),
         kept,
         details + " --technical\nThe report is kept in " + kept.string()},
        {"not kept", {}, (dir / "state-file").string(), {}, ""},
    };
    for (const auto& c : cases) {
        fs::create_directories(dir / c.name / "tmp");
        std::vector<std::string> args = {root.program(), "--console"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Finished run = test_support::run_program(
            args, {{"TMPDIR", (dir / c.name / "tmp").string()}, {"XDG_STATE_HOME", c.state}});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out.rfind("The test could not finish\n\n", 0), 0u) << c.name << run.out;
        // The window's pointer to "Info for geeks" is not for the terminal.
        EXPECT_EQ(run.out.find("Info for geeks"), std::string::npos) << c.name << run.out;
        const std::string error_line = "\n\nDiagnostic error: ";
        if (run.out.find(error_line) == std::string::npos) {
            ADD_FAILURE() << c.name << ": no error line in " << run.out;
            continue;
        }
        EXPECT_TRUE(leftover_run_dirs(dir / c.name / "tmp").empty()) << c.name;
        if (c.file.empty()) {
            EXPECT_NE(run.err.find("The report could not be kept: Not a directory\n"),
                      std::string::npos)
                << c.name << run.err;
            EXPECT_TRUE(fs::is_regular_file(dir / "state-file")) << c.name;
            continue;
        }
        // A run with --json keeps no last report (it runs before the one that does).
        EXPECT_EQ(fs::exists(kept), c.file == kept) << c.name;

        // The worker's error text, in result.json's form without a report.
        const std::string text = read_file(c.file);
        const Json saved = Json::parse(text);
        if (!(saved.is_object() && saved.size() == 1 && saved["error"].is_string())) {
            ADD_FAILURE() << c.name << ": " << text;
            continue;
        }
        EXPECT_EQ(text, diagnostic::to_log_json(saved)) << c.name;
        EXPECT_EQ(run.out.substr(run.out.find(error_line) + error_line.size()),
                  saved["error"].get<std::string>() + "\n\n" + c.last_line + "\n")
            << c.name;
        // --show-report prints it again, of the file or of the last kept report.
        std::vector<std::string> show = {"--show-report"};
        if (c.file != kept) {
            show.push_back(c.file.string());
        }
        show.insert(show.begin(), root.program());
        const Finished shown = test_support::run_program(show, {{"XDG_STATE_HOME", c.state}});
        EXPECT_EQ(shown.out, run.out) << c.name;
    }
}

} // namespace
