// The user's sound server going away in the middle of a trial (a PulseAudio or PipeWire
// restart) or standing still (a stopped process), with the real worker on a private server of
// its own: the run ends on its own as one that could not finish, since the computer did
// nothing wrong.

#include "diagnostic_records/json_text.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace diagnostic {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string SCRIPT = std::string(VELTRIC_SOURCE_DIR) + "/scripts/sound-server";

std::vector<Json> records(const fs::path& log) {
    std::vector<Json> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        // The worker may be writing the last line right now.
        Json record = Json::parse(line, nullptr, false);
        if (!record.is_discarded()) {
            out.push_back(std::move(record));
        }
    }
    return out;
}

// One line of /proc/PID/task/TID/stat per thread of `pid`: name in parentheses, then state.
std::vector<std::string> thread_stats(pid_t pid) {
    std::vector<std::string> stats;
    std::error_code error;
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        stats.push_back(test_support::read_file(task.path() / "stat"));
    }
    return stats;
}

// FluidSynth's PulseAudio driver names its thread.
bool has_audio_thread(pid_t pid) {
    const auto stats = thread_stats(pid);
    return std::any_of(stats.begin(), stats.end(), [](const std::string& stat) {
        return stat.find("(pulse-audio)") != std::string::npos;
    });
}

// Stops `pid` and waits until every thread of it stands still.
void stop_fully(pid_t pid) {
    kill(pid, SIGSTOP);
    for (;;) {
        const auto stats = thread_stats(pid);
        if (std::all_of(stats.begin(), stats.end(), [](const std::string& stat) {
                const auto name_end = stat.rfind(')');
                return name_end != std::string::npos && name_end + 2 < stat.size() &&
                       stat[name_end + 2] == 'T';
            })) {
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// Stops `pid` for its own lifetime, from the moment every thread of it stands still.
class Stopped {
public:
    explicit Stopped(pid_t pid) : pid_(pid) { stop_fully(pid_); }
    ~Stopped() { kill(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    pid_t pid_;
};

// Until `pid` has ended (it is no child of ours: a zombie counts as ended).
void wait_until_gone(pid_t pid) {
    for (;;) {
        const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
        const auto name_end = stat.rfind(')');
        if (name_end == std::string::npos || name_end + 2 >= stat.size() ||
            stat[name_end + 2] == 'Z') {
            return;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// The sound-server script with the case's options, on `server`.
test_support::Finished sound_server(const std::string& options, const std::string& action,
                                    const fs::path& server) {
    std::vector<std::string> argv{SCRIPT};
    if (!options.empty()) {
        argv.push_back(options);
    }
    argv.insert(argv.end(), {action, server.string()});
    return test_support::run_program(argv);
}

struct Server {
    const char* name;
    const char* options;  // of the sound-server script
    const char* pid_file; // of the process that serves the clients
    const char* program;  // which must be installed for the case to run
};

const Server SERVERS[] = {{"PulseAudio", "", "pulseaudio.pid", "pulseaudio"},
                          {"PipeWire", "--pipewire", "pipewire-pulse.pid", "pipewire-pulse"}};

// What befalls the server while the worker stands still in a trial's live phase.
enum class Blow { killed, stopped };

// The real worker on a private server of its own, and the server struck in the live phase of
// a trial: the worker's records and exit once it ended, and the trials logged before the cut
// one. A stopped server stays stopped until the worker has ended.
struct Struck {
    std::vector<Json> records;
    std::size_t trials_before = 0;
    int status = -1;
};

std::optional<Struck> strike_server(const Server& s, Blow blow) {
    const test_support::TempFolder folder("veltric-server-loss");
    const fs::path server = folder / "server";
    const auto started = sound_server(s.options, "start", server);
    EXPECT_EQ(started.status, 0) << started.err;
    if (started.status != 0) {
        return std::nullopt;
    }
    const fs::path log = folder / "progress.jsonl";
    const std::map<std::string, std::string> to_server{
        {"PULSE_SERVER", "unix:" + (server / "native").string()},
        {"PULSE_RUNTIME_PATH", (server / "runtime").string()}};
    test_support::ChildProgram worker(
        {VELTRIC_WORKER_EXE, "--worker", log.string(), "veltric_null", VELTRIC_TEST_SOUNDFONT},
        to_server);

    // The first trial has begun once its progress record is in the log; the engine's own
    // driver, opened while starting up, is closed by then.
    const auto give_up = std::chrono::steady_clock::now() + 2min;
    const auto waiting = [&] { return std::chrono::steady_clock::now() < give_up; };
    bool trial_began = false;
    while (!trial_began && waiting()) {
        for (const Json& r : records(log)) {
            trial_began = trial_began || (r["kind"] == "progress" && r.contains("stage"));
        }
        std::this_thread::sleep_for(50ms);
    }
    // A trial's live phase is on while the worker has the driver's audio thread, which the
    // driver starts once its stream is connected and joins before the trial ends. The
    // server is struck while the worker stands still with that thread: under a connected
    // stream, and the trials logged by then are those before the cut one.
    Struck struck;
    pid_t server_pid = 0;
    while (trial_began && server_pid == 0 && waiting()) {
        if (has_audio_thread(worker.pid())) {
            const Stopped stopped(worker.pid());
            if (has_audio_thread(worker.pid())) {
                for (const Json& r : records(log)) {
                    struck.trials_before += r["kind"] == "trial" ? 1 : 0;
                }
                const pid_t pid = std::atoi(test_support::read_file(server / s.pid_file).c_str());
                if (pid <= 0 || kill(pid, 0) != 0) {
                    ADD_FAILURE() << "no server to strike in " << s.pid_file;
                    break;
                }
                server_pid = pid;
                if (blow == Blow::killed) {
                    kill(server_pid, SIGKILL);
                    wait_until_gone(server_pid);
                } else {
                    stop_fully(server_pid);
                }
            }
        }
        std::this_thread::sleep_for(20ms);
    }

    // A generous guard against a hanging worker, no measure of how soon it ends.
    const std::optional<test_support::Finished> ended = worker.wait_for(240s);
    if (blow == Blow::stopped && server_pid > 0) {
        kill(server_pid, SIGCONT);
    }
    sound_server(s.options, "stop", server);
    EXPECT_TRUE(trial_began) << "the first trial never began";
    EXPECT_NE(server_pid, 0) << "no live phase of a trial began";
    EXPECT_TRUE(ended.has_value()) << "the worker did not end within 240 s";
    if (!trial_began || server_pid == 0 || !ended) {
        return std::nullopt;
    }
    struck.records = records(log);
    struck.status = ended->status;
    return struck;
}

std::vector<Json> trials_of(const std::vector<Json>& all) {
    std::vector<Json> trials;
    for (const Json& r : all) {
        if (r["kind"] == "trial") {
            trials.push_back(r["trial"]);
        }
    }
    return trials;
}

// The run could not finish with `text`: an error record last, no result (so no verdict).
void expect_unfinished(const Struck& struck, const std::string& text) {
    EXPECT_EQ(struck.status, 1);
    ASSERT_FALSE(struck.records.empty());
    EXPECT_EQ(struck.records.back()["kind"], "error");
    EXPECT_EQ(struck.records.back()["text"], text);
    for (const Json& r : struck.records) {
        EXPECT_NE(r["kind"], "result") << r.dump();
    }
}

// The server killed: the cut trial is logged with what the driver reported, and the run ends
// there as one that could not finish, not as a computer that did not pass.
TEST(ServerLoss, AKilledServerEndsTheRunUnfinishedAfterTheDriversWords) {
    for (const Server& s : SERVERS) {
        SCOPED_TRACE(s.name);
        if (test_support::find_program(s.program).empty()) {
            std::cout << s.name << " is not installed: case left out\n";
            continue;
        }
        const std::optional<Struck> struck = strike_server(s, Blow::killed);
        if (!struck) {
            continue;
        }
        expect_unfinished(*struck, "The audio output went away during the check.");

        const std::vector<Json> trials = trials_of(struck->records);
        // The cut trial is the last one: none runs without the output.
        ASSERT_EQ(trials.size(), struck->trials_before + 1);
        const Json& cut = trials.back();
        SCOPED_TRACE(cut.dump());
        EXPECT_EQ(cut["driver_open"], true);
        EXPECT_EQ(cut["passed"], false);
        bool told = false;
        for (const Json& e : cut["callback_errors"]) {
            told = told || e.get<std::string>().find("PulseAudio connection") != std::string::npos;
        }
        EXPECT_TRUE(told) << "no error of the driver among the callback errors";
    }
}

// The server stopped, not gone: the driver's write blocks and deleting the driver would wait
// for it forever. The worker gives up on the output OUTPUT_STALL_SECONDS after the live phase
// should have ended, logs no record of the cut trial and ends unfinished.
TEST(ServerLoss, AStoppedServerEndsTheRunUnfinishedInsteadOfHanging) {
    for (const Server& s : SERVERS) {
        SCOPED_TRACE(s.name);
        if (test_support::find_program(s.program).empty()) {
            std::cout << s.name << " is not installed: case left out\n";
            continue;
        }
        const std::optional<Struck> struck = strike_server(s, Blow::stopped);
        if (!struck) {
            continue;
        }
        expect_unfinished(*struck, "The audio output stopped responding during the check.");
        EXPECT_EQ(trials_of(struck->records).size(), struck->trials_before);
    }
}

} // namespace
} // namespace diagnostic
