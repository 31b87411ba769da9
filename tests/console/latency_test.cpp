// The delay from key to sound through the real executable, each case on a private server of
// its own: PulseAudio at two buffers against what FluidSynth's PulseAudio driver buffers, a
// jackd with the dummy backend at two periods against what it declares, and the faults (a
// muted output, a server that dies, the usage errors).

#include "console_program.h"
#include "diagnostic_records/latency_records.h"
#include "private_jack.h"
#include "soak_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace console_test;
using namespace std::chrono_literals;
using diagnostic::Json;
using diagnostic::LatencyRecord;

const std::string SCRIPT = std::string(VELTRIC_SOURCE_DIR) + "/scripts/sound-server";

// A private PulseAudio with the null sink, stopped with the case.
class PrivateServer {
public:
    PrivateServer() : folder_("veltric-latency-server") {
        ready_ = test_support::run_program({SCRIPT, "start", dir().string()}).status == 0;
    }
    ~PrivateServer() { test_support::run_program({SCRIPT, "stop", dir().string()}); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool ready() const { return ready_; }
    fs::path dir() const { return folder_ / "server"; }
    std::map<std::string, std::string> env(const PrivateRoot& root) const {
        std::map<std::string, std::string> env = root.env();
        env["PULSE_SERVER"] = "unix:" + (dir() / "native").string();
        env["PULSE_RUNTIME_PATH"] = (dir() / "runtime").string();
        return env;
    }
    pid_t pid() const { return std::atoi(read_file(dir() / "pulseaudio.pid").c_str()); }

private:
    test_support::TempFolder folder_;
    bool ready_ = false;
};

// One `--console --latency` run and the figure it saved with --json.
struct Measured {
    Finished done;
    std::optional<LatencyRecord> figure;
    Json report;
};
Measured measure(const PrivateRoot& root, const std::map<std::string, std::string>& env,
                 std::vector<std::string> args) {
    const fs::path json = root / "latency.json";
    fs::remove(json);
    args.insert(args.begin(), {"--console", "--latency", "--json", json.string()});
    Measured m{test_support::run_program(veltric_with(args), env), std::nullopt, nullptr};
    m.report = Json::parse(read_file(json), nullptr, false);
    if (diagnostic::is_latency_document(m.report) &&
        !m.report[diagnostic::LATENCY_MEMBER].is_null()) {
        m.figure = LatencyRecord::from_json(m.report[diagnostic::LATENCY_MEMBER]);
    }
    return m;
}

// The last line of what a run printed.
std::string last_line(const std::string& out) {
    const std::size_t end = out.find_last_not_of('\n');
    const std::size_t start = out.rfind('\n', end);
    return out.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

double period_ms(int frames, int rate) {
    return 1000.0 * frames / rate;
}

// FluidSynth's PulseAudio driver asks the server for a target of one period and renders the next
// one meanwhile: a note waits half a period on average for our callback (the key falls anywhere
// in one), then about one period in the driver and the server, less the part of the server's
// target already played when the next write fits. Measured on this machine: 1.1 to 1.3 periods
// of the 768 frames between 256 and 1024 (19 to 23 ms), never the 4 periods the engine asks for.
// The tolerance, 0.75 to 2 periods, holds the median of 20 keys at uneven phases (about 0.15
// period apart between runs) and scheduling delays of a few milliseconds on a busy machine.
TEST(LatencyPulse, TheBuffersDifferByWhatTheDriversBufferingPredicts) {
    const PrivateRoot root;
    const PrivateServer server;
    ASSERT_TRUE(server.ready());
    std::optional<LatencyRecord> at[2];
    const int buffers[2] = {256, 1024};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(buffers[i]);
        const Measured m =
            measure(root, server.env(root), {"--buffer", std::to_string(buffers[i])});
        ASSERT_EQ(m.done.status, 0) << m.done.out << m.done.err;
        EXPECT_TRUE(m.done.out.starts_with("Timing the delay from key to sound at buffer " +
                                           std::to_string(buffers[i]) +
                                           ": the buffer as asked.\nYou will hear 20 short "
                                           "clicks.\n"))
            << m.done.out;
        EXPECT_TRUE(last_line(m.done.out).starts_with("From key to sound: about ")) << m.done.out;
        ASSERT_TRUE(m.figure) << m.report.dump();
        const LatencyRecord& f = *m.figure;
        EXPECT_EQ(f.buffer, buffers[i]);
        EXPECT_EQ(f.notes, 20);
        EXPECT_EQ(f.through, diagnostic::THROUGH_MONITOR);
        EXPECT_EQ(f.periods, 2);
        // Each part as its source says: ours within one period and the 64 frames the library
        // renders at once; the server plays it after we made it; the null sink reports at
        // most its 5 ms keep-alive latency.
        EXPECT_GE(f.ours_ms, 0.0);
        EXPECT_LE(f.ours_ms, period_ms(buffers[i] + 64, 44100));
        EXPECT_GT(f.server_ms, 0.0);
        ASSERT_TRUE(f.device_reported_ms);
        EXPECT_GE(*f.device_reported_ms, 0.0);
        EXPECT_LE(*f.device_reported_ms, 10.0);
        EXPECT_LE(f.min_ms, f.median_ms);
        EXPECT_LE(f.median_ms, f.max_ms);
        at[i] = f;
    }
    const double difference = at[1]->median_ms - at[0]->median_ms;
    const double periods = difference / period_ms(1024 - 256, 44100);
    EXPECT_GE(periods, 0.75) << difference << " ms";
    EXPECT_LE(periods, 2.0) << difference << " ms";
}

// jack2 declares for a playback port of an asynchronous driver (the default) two periods plus
// the backend's own delay, which the dummy backend leaves at 0 (JackAudioDriver's
// UpdateLatencies). So the server's part is exactly two periods, and the whole differs by
// that plus our half period's share, between 0 and one period of 512.
TEST(LatencyJack, TheServersPeriodsMakeTheDifference) {
    const PrivateRoot root;
    std::optional<LatencyRecord> at[2];
    const int periods[2] = {128, 512};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(periods[i]);
        const PrivateJack jack(periods[i]);
        ASSERT_TRUE(jack.ready());
        std::map<std::string, std::string> env = root.env();
        env["JACK_DEFAULT_SERVER"] = jack.name();
        const Measured m = measure(root, env, {"--jack"});
        ASSERT_EQ(m.done.status, 0) << m.done.out << m.done.err;
        EXPECT_TRUE(m.done.out.starts_with("Timing the delay from key to sound at buffer " +
                                           std::to_string(periods[i]) +
                                           ": the JACK server's buffer.\n"))
            << m.done.out;
        ASSERT_TRUE(m.figure) << m.report.dump();
        EXPECT_EQ(m.figure->through, diagnostic::THROUGH_JACK_PORTS);
        EXPECT_FALSE(m.figure->periods);
        EXPECT_FALSE(m.figure->device_reported_ms);
        EXPECT_NEAR(m.figure->server_ms, period_ms(2 * periods[i], 48000), 0.01);
        EXPECT_GE(m.figure->ours_ms, 0.0);
        EXPECT_LE(m.figure->ours_ms, period_ms(periods[i] + 64, 48000));
        at[i] = m.figure;
        // A --buffer other than the server's is refused before anything plays.
        const Finished refused =
            run_veltric({"--console", "--latency", "--jack", "--buffer", "1024"}, env);
        EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    }
    const double difference = at[1]->median_ms - at[0]->median_ms;
    EXPECT_GE(difference, period_ms(2 * (512 - 128), 48000) - period_ms(128 + 64, 48000));
    EXPECT_LE(difference, period_ms(2 * (512 - 128), 48000) + period_ms(512 + 64, 48000));
}

// A muted sink plays silence to its monitor: the notes never arrive, and no figure is guessed.
TEST(LatencyPulse, AMutedOutputGivesTheReasonAndNoFigure) {
    const PrivateRoot root;
    const PrivateServer server;
    ASSERT_TRUE(server.ready());
    const auto env = server.env(root);
    ASSERT_EQ(
        test_support::run_program({"pactl", "set-sink-mute", "veltric_null", "1"}, env).status, 0);
    const Measured m = measure(root, env, {"--buffer", "128"});
    EXPECT_EQ(m.done.status, 1) << m.done.out << m.done.err;
    EXPECT_EQ(last_line(m.done.out), "From key to sound: not measured, because a note did not "
                                     "reach the sound server's output within 1 s.");
    EXPECT_FALSE(m.figure);
    EXPECT_EQ(m.report.value(diagnostic::LATENCY_REASON_MEMBER, ""),
              "a note did not reach the sound server's output within 1 s");
}

// The server killed, or stopped so that it holds the driver's write, while the notes play ends
// the run as a check's: exit 1, in the same words, nothing left behind.
TEST(LatencyPulse, AServerThatDiesOrStandsStillEndsItAsTheCheck) {
    for (const int blow : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(blow == SIGKILL ? "killed" : "stopped");
        const PrivateRoot root;
        const PrivateServer server;
        ASSERT_TRUE(server.ready());
        ChildProgram run(veltric_with({"--console", "--latency"}), server.env(root));
        bool playing = false;
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (!playing && std::chrono::steady_clock::now() < give_up) {
            const std::optional<pid_t> worker = test_support::worker_in(root.tmp());
            const std::optional<fs::path> log = worker ? worker_log(*worker) : std::nullopt;
            playing =
                log && read_file(*log).find(diagnostic::LATENCY_PROGRESS) != std::string::npos;
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_TRUE(playing) << run.output() << run.errors();
        // Into the notes: the driver and the monitor stream are open.
        std::this_thread::sleep_for(500ms);
        const pid_t pid = server.pid();
        ASSERT_EQ(kill(pid, blow), 0);
        // A generous guard against a hanging run, no measure of how soon it ends.
        const std::optional<Finished> done = run.wait_for(60s);
        if (blow == SIGSTOP) {
            kill(pid, SIGCONT);
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(done->status, 1) << done->out << done->err;
        EXPECT_EQ(last_line(done->out), "The audio output went away during the check.")
            << done->out;
        EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
    }
}

TEST(LatencyOptions, WithASoakASeriesNotesOrABadBufferItIsAUsageError) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--soak", "20s"}, "--soak and --latency cannot be combined"},
        {{"--repeat", "2"}, "--latency cannot be combined with --repeat"},
        {{"--notes", "8"}, "--notes cannot be combined with --latency"},
        {{"--buffer", "100"}, "--buffer needs one of 64, 128, 256, 512 or 1024, not 100"},
        {{"--save-report", "x"}, "--save-report cannot be combined with --latency"},
        {{"--output", "x", "--jack"}, "--output and --jack cannot be combined"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--console", "--latency"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Finished done = run_veltric(args);
        EXPECT_EQ(done.status, 2) << c.message;
        EXPECT_TRUE(done.err.starts_with("veltric: " + c.message + "\n")) << done.err;
        EXPECT_EQ(done.out, "");
    }
}

} // namespace
