// Whole soaks through the real executable on the private null sink with the small SoundFont:
// one whose worker is stopped for 0.3 s about 15 s in, which must end with a glitch timed at the
// stop, its summary, its report and its place in the history; and one ended by Ctrl-C after
// 10 s, which must still print and keep what it played. Nothing may be left running or on
// disk. The assertions take the times from the worker's own log, so load only delays them.

#include "console_program.h"
#include "diagnostic_records/soak_records.h"
#include "soak_program.h"
#include "tests/support/program_root.h"
#include "veltric/console/history.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

namespace {

using namespace console_test;
using diagnostic::Json;
using test_support::worker_in;
std::string history_text(const PrivateRoot& root) {
    return run_veltric({"--history"}, root.env()).out;
}

// "46 glitches (1 late callback, 45 slow callbacks):", or with near misses
// "3 dropouts, 43 near misses (1 late callback, 2 slow callbacks):"
const std::regex COUNTS_A_LATE_CALLBACK(
    R"(\d+ (glitch(es)?|dropouts?, \d+ near miss(es)?) \([^)]*\b\d+ late callbacks?\b)");

TEST(SoakRun, AStoppedWorkerGivesALateGlitchAtTheStopAndTheRunIsKept) {
    const PrivateRoot root;
    const fs::path json = root / "soak.json";
    const std::optional<StoppedSoak> soak = soak_with_worker_stopped(
        root, {"--console", "--soak", "40s", "--notes", "32", "--json", json.string()}, root.env(),
        15.0);
    ASSERT_TRUE(soak);
    const Played& at = soak->at;
    const Finished& done = soak->done;

    EXPECT_EQ(done.status, 1) << done.out << done.err;
    EXPECT_TRUE(done.out.starts_with("Playing for 40 s at buffer 256 with 32 notes: the default "
                                     "buffer, as no kept check recommends one, the notes as "
                                     "asked.\n"))
        << done.out;
    EXPECT_NE(done.out.find("Played 0:40 of 0:40 at buffer 256"), std::string::npos) << done.out;
    // The summary's count, not its list: a loaded machine's slow callbacks may fill the list
    // before the stop; the report below holds every glitch with its time.
    EXPECT_TRUE(std::regex_search(done.out, COUNTS_A_LATE_CALLBACK)) << done.out;

    const Json report = report_in(json);
    EXPECT_EQ(report.value("seconds_played", 0.0), 40.0);
    EXPECT_EQ(report.value("buffer", 0), 256);
    EXPECT_EQ(report.value("notes", 0), 32);
    EXPECT_TRUE(report.contains("server_xruns") && report.at("server_xruns").is_null());
    bool at_the_stop = false;
    for (const Json& glitch : report.value("glitches", Json::array())) {
        // The status was written at most a second before the stop and read soon after.
        const double when = glitch["at_seconds"];
        at_the_stop =
            at_the_stop ||
            (glitch["kind"] == diagnostic::glitch_kind_row(diagnostic::GlitchKind::late_gap).name &&
             when >= at.seconds - 0.1 && when <= at.seconds + 3.0 &&
             glitch["gap_ms"].get<double>() >= 250.0);
    }
    EXPECT_TRUE(at_the_stop) << "stopped after " << at.seconds << " s: " << report.dump();

    const std::string history = history_text(root);
    EXPECT_NE(history.find("soak 40 s"), std::string::npos) << history;
    const Finished shown = run_veltric({"--show-report", json.string()}, root.env());
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(std::regex_search(shown.out, COUNTS_A_LATE_CALLBACK)) << shown.out;
    // The file's own mark: PNG's signature, SVG's root element.
    for (const auto& [name, mark] :
         {std::pair("soak.png", "\x89PNG"), std::pair("soak.svg", "<svg")}) {
        const fs::path chart = root / name;
        const Finished drawn =
            run_veltric({"--show-report", json.string(), "--chart", chart.string()}, root.env());
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        EXPECT_NE(read_file(chart).find(mark), std::string::npos) << name;
    }
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(SoakRun, CtrlCEndsItEarlyWithTheSummaryPrintedAndKept) {
    const PrivateRoot root;
    ChildProgram run({root.program(), "--console", "--soak", "2m", "--notes", "32"}, root.env());
    const std::optional<Played> at = wait_until_played(root, 10.0);
    ASSERT_TRUE(at) << run.output() << run.errors();
    // What a terminal's Ctrl-C sends: SIGINT to the job's process group.
    kill(-run.pid(), SIGINT);
    const std::optional<Finished> done = run.wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(done) << run.output();

    EXPECT_EQ(done->status, 130) << done->out << done->err;
    EXPECT_NE(done->out.find("Stopped before its end: what played until then is kept."),
              std::string::npos)
        << done->out;
    const Json report = report_in(root / "state/veltric/last-report.json");
    EXPECT_TRUE(report.value("stopped_by_user", false));
    EXPECT_GE(report.value("seconds_played", 0.0), at->seconds);
    EXPECT_LT(report.value("seconds_played", 0.0), 120.0);
    EXPECT_NE(history_text(root).find(", stop"), std::string::npos);
    EXPECT_FALSE(worker_in(root.tmp()));
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(SoakRun, AKilledWorkerIsToldWithItsSignalAndWhatItPlayedIsKeptAsCut) {
    const PrivateRoot root;
    ChildProgram run({root.program(), "--console", "--soak", "1m", "--notes", "8"}, root.env());
    const std::optional<Played> at = wait_until_played(root, 5.0);
    ASSERT_TRUE(at) << run.output() << run.errors();
    kill(at->worker, SIGKILL);
    const std::optional<Finished> done = run.wait_for(std::chrono::seconds(30));
    ASSERT_TRUE(done) << run.output();

    const std::string why = "The measuring process ended unexpectedly (killed by signal 9).";
    EXPECT_EQ(done->status, 1) << done->out << done->err;
    EXPECT_NE(done->out.find("It could not finish: " + why + "\n"), std::string::npos) << done->out;
    EXPECT_NE(done->out.find("The report is kept: "), std::string::npos) << done->out;
    const Json report = report_in(root / "state/veltric/last-report.json");
    EXPECT_EQ(report.value("ended_early", ""), why);
    EXPECT_GE(report.value("seconds_played", 0.0), at->seconds);
    EXPECT_LT(report.value("seconds_played", 0.0), 60.0);
    EXPECT_EQ(report.value("notes", 0), 8);
    EXPECT_EQ(report.value("buffer", 0), 256);
    EXPECT_GT(report.value("callbacks", 0), 0);
    EXPECT_GE(report.value("seconds", Json::array()).size(), 4u);
    EXPECT_NE(history_text(root).find(", cut"), std::string::npos) << history_text(root);
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(SoakRun, AReportThatCannotBeWrittenIsSaidAndTheSummaryIsPrintedAllTheSame) {
    const PrivateRoot root;
    const fs::path json = root / "no such folder" / "soak.json";
    const Finished done = run_veltric(
        {"--console", "--soak", "10s", "--notes", "8", "--json", json.string()}, root.env());
    EXPECT_EQ(done.status, 1) << done.out << done.err;
    EXPECT_NE(done.err.find("veltric: could not write the JSON report to " + json.string()),
              std::string::npos)
        << done.err;
    EXPECT_NE(done.out.find("Played 0:10 of 0:10 at buffer 256"), std::string::npos) << done.out;
    EXPECT_EQ(done.out.find("The report is kept"), std::string::npos) << done.out;
    // The history keeps it whatever became of the file.
    EXPECT_NE(history_text(root).find("soak 10 s"), std::string::npos);
}

} // namespace

namespace {

std::string soak_text(double seconds, std::int64_t glitches) {
    diagnostic::SoakReport soak;
    soak.seconds_asked = soak.seconds_played = seconds;
    soak.buffer = 256;
    soak.notes = 128;
    soak.output = "Speakers";
    soak.glitch_count = glitches;
    return diagnostic::to_log_json(soak.to_json());
}

TEST(SoakCompare, TwoSoaksCompareTheirGlitchesPerHourAndASoakAndACheckAreRefused) {
    const PrivateRoot root;
    const fs::path quiet = root / "quiet.json";
    const fs::path busy = root / "busy.json";
    const fs::path check = root / "check.json";
    write_file(quiet, soak_text(3600.0, 4));
    write_file(busy, soak_text(1800.0, 10));
    write_file(check, R"({"tested_note_capacity": 96, "sustained_note_capacity": 64})");

    const Finished worse =
        run_veltric({"--compare", quiet.string(), busy.string(), "--console"}, root.env());
    EXPECT_EQ(worse.status, 0) << worse.err;
    EXPECT_NE(worse.out.find("Glitches per hour    4.0                20.0"), std::string::npos)
        << worse.out;
    EXPECT_NE(worse.out.find("Conclusion: Worse \u2014 B had more glitches per hour (20.0 "
                             "against 4.0)."),
              std::string::npos)
        << worse.out;

    for (const auto& [a, b] : {std::pair(quiet, check), std::pair(check, quiet)}) {
        const Finished refused =
            run_veltric({"--compare", a.string(), b.string(), "--console"}, root.env());
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find("A soak cannot be compared with a check (" + quiet.string() +
                                   " is a soak): name two soaks or two checks"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

} // namespace
