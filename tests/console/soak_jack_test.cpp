// Soaks through JACK with the real executable on a private jackd with the dummy backend (no
// sound card): one whose worker is stopped for 0.3 s about 12 s in, which must end with a
// server xrun near the stop and the server's raw count; one whose server is stopped under it;
// and the runs refused before anything starts. The times come from the worker's own log, so
// load only delays them.

#include "console_program.h"
#include "diagnostic_records/soak_records.h"
#include "private_jack.h"
#include "soak_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>

namespace {

using namespace console_test;
using diagnostic::Json;

std::map<std::string, std::string> with_server(const PrivateRoot& root, const std::string& name) {
    std::map<std::string, std::string> env = root.env();
    env["JACK_DEFAULT_SERVER"] = name;
    return env;
}

TEST(SoakJack, AStoppedWorkerGivesAServerXrunAtTheStopCountedApart) {
    const PrivateRoot root;
    PrivateJack jack;
    ASSERT_TRUE(jack.ready()) << jack.output();
    const fs::path json = root / "soak.json";
    const std::optional<StoppedSoak> soak = soak_with_worker_stopped(
        root, {"--console", "--soak", "30s", "--jack", "--notes", "16", "--json", json.string()},
        with_server(root, jack.name()), 12.0);
    ASSERT_TRUE(soak);
    const Played& at = soak->at;
    const Finished& done = soak->done;

    EXPECT_EQ(done.status, 1) << done.out << done.err;
    EXPECT_TRUE(done.out.starts_with("Playing for 30 s at buffer 128 with 16 notes: the JACK "
                                     "server's buffer, the notes as asked.\n"))
        << done.out;
    EXPECT_NE(done.out.find("at buffer 128 (48000 Hz) with 16 notes on the JACK "
                            "server " +
                            jack.name() + "."),
              std::string::npos)
        << done.out;
    // The summary's count, not its list, which a loaded machine's slow callbacks may fill.
    EXPECT_TRUE(std::regex_search(
        done.out,
        std::regex(
            R"(\d+ (glitch(es)?|dropouts?, \d+ near miss(es)?) \([^)]*\b\d+ server xruns?\b)")))
        << done.out;

    const Json report = report_in(json);
    EXPECT_EQ(report.value("buffer", 0), 128);
    EXPECT_EQ(report.value("sample_rate", 0), 48000);
    ASSERT_TRUE(report.contains("server_xruns") && report.at("server_xruns").is_number());
    EXPECT_GE(report.at("server_xruns").get<int>(), 1);
    std::int64_t merged = 0;
    bool at_the_stop = false;
    for (const Json& glitch : report.value("glitches", Json::array())) {
        if (glitch["kind"] !=
            diagnostic::glitch_kind_row(diagnostic::GlitchKind::server_xrun).name) {
            continue;
        }
        merged += glitch.value("reports", 0);
        // The status was written at most a second before the stop, and the stopped worker's
        // own client hears of the xruns when it resumes.
        const double when = glitch["at_seconds"];
        at_the_stop = at_the_stop || (when >= at.seconds - 0.1 && when <= at.seconds + 3.0 &&
                                      !glitch.value("someone_elses", true));
    }
    EXPECT_TRUE(at_the_stop) << "stopped after " << at.seconds << " s: " << report.dump();
    // The merged glitches keep every raw report.
    EXPECT_EQ(merged, report.at("server_xruns").get<std::int64_t>());
    jack.stop();
    EXPECT_FALSE(test_support::worker_in(root.tmp()));
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(SoakJack, AServerThatGoesAwayEndsTheRunWithWhatItPlayed) {
    const PrivateRoot root;
    PrivateJack jack;
    ASSERT_TRUE(jack.ready()) << jack.output();
    ChildProgram run({root.program(), "--console", "--soak", "40s", "--jack", "--notes", "16"},
                     with_server(root, jack.name()));
    ASSERT_TRUE(wait_until_played(root, 3.0)) << run.output() << run.errors();
    jack.stop();
    const std::optional<Finished> done = run.wait_for(std::chrono::seconds(60));
    ASSERT_TRUE(done) << run.output();
    EXPECT_EQ(done->status, 1) << done->out << done->err;
    EXPECT_NE(done->out.find("It could not finish: The audio output went away during the run.\n"),
              std::string::npos)
        << done->out;
    const Json report = report_in(root / "state/veltric/last-report.json");
    EXPECT_GE(report.value("seconds_played", 0.0), 3.0);
    EXPECT_LT(report.value("seconds_played", 40.0), 40.0);
    EXPECT_FALSE(test_support::worker_in(root.tmp()));
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(SoakJack, AMissingServerOrAnotherBufferIsRefusedBeforeAnythingStarts) {
    const PrivateRoot root;
    PrivateJack jack;
    ASSERT_TRUE(jack.ready()) << jack.output();
    const std::string missing = jack.name() + "-missing";
    const struct {
        std::vector<std::string> args;
        std::string server;
        int status;
        std::string out;
        std::string err;
    } rows[] = {
        {{"--console", "--soak", "10s", "--jack"},
         missing,
         1,
         "",
         "No JACK server \"" + missing + "\" is running.\n"},
        {{"--console", "--soak", "10s", "--jack", "--buffer", "256"},
         jack.name(),
         2,
         "",
         "veltric: the JACK server " + jack.name() +
             " plays at buffer 128, so --buffer 256 cannot be used with --jack\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.err + row.out);
        const Finished done = run_veltric(row.args, with_server(root, row.server));
        EXPECT_EQ(done.status, row.status);
        EXPECT_EQ(done.out, row.out);
        EXPECT_EQ(done.err, row.err);
        EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
    }
    // The refused run started no server of that name.
    const Finished listed = test_support::run_program({"jack_wait", "-s", missing, "-c"});
    EXPECT_NE(listed.out.find("not running"), std::string::npos) << listed.out << listed.err;
}

} // namespace
