// A soak through PipeWire's JACK: the same program started under pw-jack, on a private PipeWire
// stack with its null sink (no sound card), its worker stopped for 0.3 s about 8 s in. PipeWire's
// JACK reports only a device's xruns, so the stop must show as a late callback of our own,
// measured on the server's frame clock; the summary must say that no xrun was reported rather
// than that none happened; and the buffer must be the one the callbacks played, which PipeWire
// sets from its graph rather than from what it announces.

#include "console_program.h"
#include "diagnostic_records/soak_records.h"
#include "soak_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace console_test;
using diagnostic::Json;

// A PipeWire stack of this test alone, below `dir`: the calibrations share the suite's own, and
// a stopped JACK client holds up the graph of every stream on its sink.
class PrivatePipeWire {
public:
    explicit PrivatePipeWire(fs::path dir) : dir_(std::move(dir)) {
        const Finished started = test_support::run_program(
            {SCRIPT, "--pipewire", "start", dir_.string()}, {{"VELTRIC_SOUND_SERVER_WAIT", "60"}});
        ready_ = started.status == 0;
        output_ = started.out + started.err;
    }
    ~PrivatePipeWire() { test_support::run_program({SCRIPT, "stop", dir_.string()}); }
    PrivatePipeWire(const PrivatePipeWire&) = delete;
    PrivatePipeWire& operator=(const PrivatePipeWire&) = delete;

    bool ready() const { return ready_; }
    const std::string& output() const { return output_; }
    // Where its clients find it: PipeWire's JACK reads the runtime directory.
    std::map<std::string, std::string> env(std::map<std::string, std::string> base) const {
        base["PIPEWIRE_RUNTIME_DIR"] = (dir_ / "runtime").string();
        base["XDG_RUNTIME_DIR"] = (dir_ / "runtime").string();
        return base;
    }

private:
    static constexpr const char* SCRIPT = VELTRIC_SOURCE_DIR "/scripts/sound-server";
    fs::path dir_;
    bool ready_ = false;
    std::string output_;
};

TEST(SoakPipeWireJack, AStoppedWorkerIsALateCallbackAndNoReportedXrunIsNotProofOfNone) {
    const PrivateRoot root;
    const PrivatePipeWire pipewire(root / "pipewire");
    ASSERT_TRUE(pipewire.ready()) << pipewire.output();
    const fs::path json = root / "soak.json";
    const std::optional<StoppedSoak> soak = soak_with_worker_stopped(
        root, {"--console", "--soak", "20s", "--jack", "--notes", "16", "--json", json.string()},
        pipewire.env(root.env()), 8.0, {"pw-jack"});
    ASSERT_TRUE(soak);
    const Finished& done = soak->done;
    EXPECT_EQ(done.status, 1) << done.out << done.err;

    const Json report = report_in(json);
    EXPECT_TRUE(diagnostic::is_pipewire_jack(report.value("jack_library", std::string())))
        << report.value("jack_library", std::string());
    ASSERT_TRUE(report.contains("server_xruns") && report.at("server_xruns").is_number());
    if (report.at("server_xruns").get<int>() == 0) {
        EXPECT_NE(done.out.find("The sound server reported no xrun (under PipeWire's JACK, which "
                                "reports only a device's xruns, that means none was reported, "
                                "not that none happened).\n"),
                  std::string::npos)
            << done.out;
    }
    // The buffer the callbacks played: PipeWire paces them in real time, so the callbacks of
    // the run's seconds, less the stop, fill its rate.
    const double played = report.value("seconds_played", 0.0);
    const double frames = report.value("callbacks", 0.0) * report.value("buffer", 0);
    EXPECT_NEAR(frames / played, report.value("sample_rate", 0), 0.1 * 48000) << report.dump();
    EXPECT_TRUE(report.at("periods").is_null());
    bool at_the_stop = false;
    for (const Json& glitch : report.value("glitches", Json::array())) {
        const double when = glitch["at_seconds"];
        at_the_stop =
            at_the_stop ||
            (glitch["kind"] == diagnostic::glitch_kind_row(diagnostic::GlitchKind::late_gap).name &&
             when >= soak->at.seconds - 0.1 && when <= soak->at.seconds + 2.0 &&
             glitch.value("gap_ms", 0.0) >= 250.0);
    }
    EXPECT_TRUE(at_the_stop) << "stopped after " << soak->at.seconds << " s: " << report.dump();
    EXPECT_FALSE(test_support::worker_in(root.tmp()));
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

} // namespace
