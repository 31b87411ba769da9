// Whole console runs of the real executable against the private null sink with the
// installed reference SoundFont: a calibration to its verdict and files, and runs cancelled
// by a signal.

#include "console_program.h"
#include "diagnostic_core/json_text.h"
#include "tests/support/calibration_report_check.h"
#include "veltric/console/verdict_text.h"
#include "veltric/shell/wording.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace console_test;
using diagnostic::Json;

const fs::path SOUNDFONT = fs::path(VELTRIC_BUILD_ROOT) / "runtime" / "reference.sf2";

#define SKIP_WITHOUT_REFERENCE()                                                                   \
    if (!fs::exists(SOUNDFONT)) {                                                                  \
        GTEST_SKIP() << SOUNDFONT << " is missing: scripts/setup generates it";                    \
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
    const Finished run = run_veltric({"--console", "--json", (dir / "result.json").string(),
                                      "--save-report", (dir / "verdict.txt").string(),
                                      "--save-technical", (dir / "technical.txt").string()},
                                     {{"TMPDIR", (dir / "tmp").string()}});

    const std::string text = read_file(dir / "result.json");
    ASSERT_FALSE(text.empty()) << run.out << run.err;
    EXPECT_NE(text.back(), '\n');
    const Json report = Json::parse(text);
    ASSERT_FALSE(report.contains("error")) << text;
    EXPECT_EQ(diagnostic::to_log_json(report), text) << "not in result.json's encoding";
    test_support::expect_consistent_report(report, SOUNDFONT);
    // No --output: the first listed output, the null sink.
    EXPECT_EQ(report["context"]["device"], "Veltric Silent Output");
    const auto typed = diagnostic::CalibrationReport::from_json(report);
    EXPECT_EQ(run.status, veltric::report_passed(typed) ? 0 : 1);

    // The printed verdict is what --show-report makes of the file, and the verdict file is
    // the same text under its heading.
    const Finished shown = run_veltric({"--show-report", (dir / "result.json").string()});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(run.out, shown.out);
    ASSERT_FALSE(run.out.empty());
    // The verdict file is the window's: it keeps the pointer to "Info for geeks".
    const auto [title, body] = veltric::plain_report(typed);
    EXPECT_EQ(read_file(dir / "verdict.txt"), "Orvalis Veltric\n\n" + title + "\n\n" + body);
    // An ordinary user's run, not permitted realtime scheduling, ends with the hint on that.
    const std::string hint = veltric::realtime_hint(typed);
    EXPECT_TRUE(run.out.ends_with("\n\nFor details about your computer and the measurements, "
                                  "run: " +
                                  PROGRAM + " --show-report " + (dir / "result.json").string() +
                                  " --technical\n" + (hint.empty() ? "" : "\n" + hint + "\n")))
        << run.out;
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

TEST(ConsoleRun, AnOutputThatCannotBeOpenedEndsWithoutResult) {
    SKIP_WITHOUT_REFERENCE();
    const fs::path dir = fresh_dir("unfinished");
    const std::string details =
        "For details about your computer and the measurements, run: " + PROGRAM + " --show-report";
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
        std::vector<std::string> args = {"--console", "--output", "No Such Output"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Finished run = run_veltric(
            args, {{"TMPDIR", (dir / c.name / "tmp").string()}, {"XDG_STATE_HOME", c.state}});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out.rfind("The test could not finish\n\n", 0), 0u) << c.name << run.out;
        // The window's pointer to "Info for geeks" is not for the terminal.
        EXPECT_EQ(run.out.find("Info for geeks"), std::string::npos) << c.name << run.out;
        const std::string error_line = "\n\nDiagnostic error: ";
        ASSERT_NE(run.out.find(error_line), std::string::npos) << c.name << run.out;
        EXPECT_TRUE(leftover_run_dirs(dir / c.name / "tmp").empty()) << c.name;
        if (c.file.empty()) {
            EXPECT_NE(run.err.find("veltric: could not keep the report: "), std::string::npos)
                << c.name << run.err;
            EXPECT_TRUE(fs::is_regular_file(dir / "state-file")) << c.name;
            continue;
        }
        // A run with --json keeps no last report (it runs before the one that does).
        EXPECT_EQ(fs::exists(kept), c.file == kept) << c.name;

        // The worker's error text, in result.json's form without a report.
        const std::string text = read_file(c.file);
        const Json saved = Json::parse(text);
        ASSERT_TRUE(saved.is_object() && saved.size() == 1 && saved["error"].is_string())
            << c.name << text;
        EXPECT_EQ(text, diagnostic::to_log_json(saved)) << c.name;
        EXPECT_EQ(run.out.substr(run.out.find(error_line) + error_line.size()),
                  saved["error"].get<std::string>() + "\n\n" + c.last_line + "\n")
            << c.name;
        // --show-report prints it again, of the file or of the last kept report.
        std::vector<std::string> show = {"--show-report"};
        if (c.file != kept) {
            show.push_back(c.file.string());
        }
        const Finished shown = run_veltric(show, {{"XDG_STATE_HOME", c.state}});
        EXPECT_EQ(shown.out, run.out) << c.name;
    }
}

// Waits until the run's worker is up (its command line holds the test's TMPDIR).
bool worker_started(const fs::path& tmp) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const pid_t pid : processes_mentioning(tmp.string())) {
            if (read_file(fs::path("/proc") / std::to_string(pid) / "cmdline").find("--worker") !=
                std::string::npos) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(ConsoleRun, ASignalCancelsTheRunAndLeavesNothingBehind) {
    SKIP_WITHOUT_REFERENCE();
    for (const int signal : {SIGINT, SIGTERM}) {
        const fs::path dir = fresh_dir("cancel_" + std::to_string(signal));
        const fs::path tmp = dir / "tmp";
        fs::create_directories(tmp);
        ChildProgram program(veltric_with({"--console", "--json", (dir / "result.json").string()}),
                             {{"TMPDIR", tmp.string()}});
        ASSERT_TRUE(worker_started(tmp)) << "signal " << signal << ": " << program.output();
        // Let the worker get into its first trial, then interrupt.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // Ctrl-C reaches the terminal's whole foreground group; SIGTERM comes to the process.
        kill(signal == SIGINT ? -program.pid() : program.pid(), signal);
        const Finished run = program.wait();

        EXPECT_EQ(run.status, 130) << "signal " << signal << ": " << run.err;
        EXPECT_EQ(run.out, "Test cancelled. No settings were changed.\n") << "signal " << signal;
        EXPECT_TRUE(processes_mentioning(tmp.string()).empty()) << "signal " << signal;
        EXPECT_TRUE(leftover_run_dirs(tmp).empty()) << "signal " << signal;
        EXPECT_FALSE(fs::exists(dir / "result.json")) << "signal " << signal;
    }
}

} // namespace
