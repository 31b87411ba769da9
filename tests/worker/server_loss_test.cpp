// The user's sound server going away in the middle of a trial (a PulseAudio or PipeWire
// restart), with the real worker on a private server of its own: the trial fails with what
// the driver reported, later trials find no driver, and the run still ends on its own.

#include "diagnostic_core/json_text.h"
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

TEST(ServerLoss, TheTrialFailsWithTheDriversWordsAndTheRunEnds) {
    for (const Server& s :
         {Server{"PulseAudio", "", "pulseaudio.pid", "pulseaudio"},
          Server{"PipeWire", "--pipewire", "pipewire-pulse.pid", "pipewire-pulse"}}) {
        SCOPED_TRACE(s.name);
        if (test_support::find_program(s.program).empty()) {
            std::cout << s.name << " is not installed: case left out\n";
            continue;
        }
        const test_support::TempFolder folder("veltric-server-loss");
        const fs::path server = folder / "server";
        const auto started = sound_server(s.options, "start", server);
        ASSERT_EQ(started.status, 0) << started.err;
        const fs::path log = folder / "progress.jsonl";
        const std::map<std::string, std::string> to_server{
            {"PULSE_SERVER", "unix:" + (server / "native").string()},
            {"PULSE_RUNTIME_PATH", (server / "runtime").string()}};
        test_support::ChildProgram worker(
            {VELTRIC_WORKER_EXE, "--worker", log.string(), "veltric_null", VELTRIC_TEST_SOUNDFONT},
            to_server);

        // A live phase has begun when a stream of the worker's joins the keep-alive stream
        // after the first trial's progress record and a moment with the keep-alive alone; one
        // second of callbacks later the server dies. The stream the engine opens while
        // starting up is no trial's, and the server may still list it for a moment after the
        // worker has closed it, when the first trial has already begun.
        const auto streams = [&] {
            const std::string inputs =
                test_support::run_program({"pactl", "list", "short", "sink-inputs"}, to_server).out;
            return std::count(inputs.begin(), inputs.end(), '\n');
        };
        bool trial_began = false;
        for (int i = 0; i < 1200 && !trial_began; ++i) {
            for (const Json& r : records(log)) {
                trial_began = trial_began || (r["kind"] == "progress" && r.contains("stage"));
            }
            std::this_thread::sleep_for(100ms);
        }
        bool keep_alive_alone = false;
        bool streaming = false;
        for (int i = 0; i < 1200 && trial_began && !streaming; ++i) {
            const auto count = streams();
            keep_alive_alone = keep_alive_alone || count == 1;
            streaming = keep_alive_alone && count >= 2;
            std::this_thread::sleep_for(100ms);
        }
        std::size_t trials_before = 0;
        for (const Json& r : records(log)) {
            trials_before += r["kind"] == "trial" ? 1 : 0;
        }
        std::this_thread::sleep_for(1s);
        const std::string pid = test_support::read_file(server / s.pid_file);
        ASSERT_GT(std::atoi(pid.c_str()), 0) << "pid file: " << pid;
        ASSERT_EQ(kill(std::atoi(pid.c_str()), SIGKILL), 0) << "pid file: " << pid;

        const std::optional<test_support::Finished> ended = worker.wait_for(240s);
        sound_server(s.options, "stop", server);
        ASSERT_TRUE(trial_began) << "the first trial never began";
        ASSERT_TRUE(streaming) << "no stream of a trial appeared";
        ASSERT_TRUE(ended.has_value()) << "the worker did not end within 240 s";

        const std::vector<Json> all = records(log);
        ASSERT_FALSE(all.empty());
        if (ended->status == 0) {
            EXPECT_EQ(all.back()["kind"], "result");
        } else {
            EXPECT_EQ(ended->status, 1);
            EXPECT_EQ(all.back()["kind"], "error");
            EXPECT_FALSE(all.back()["text"].get<std::string>().empty());
        }
        std::vector<Json> trials;
        for (const Json& r : all) {
            if (r["kind"] == "trial") {
                trials.push_back(r["trial"]);
            }
        }
        ASSERT_GT(trials.size(), trials_before);
        const Json& cut = trials[trials_before];
        SCOPED_TRACE(cut.dump());
        EXPECT_EQ(cut["driver_open"], true);
        EXPECT_EQ(cut["passed"], false);
        bool told = false;
        for (const Json& e : cut["callback_errors"]) {
            told = told || e.get<std::string>().find("PulseAudio connection") != std::string::npos;
        }
        EXPECT_TRUE(told) << "no error of the driver among the callback errors";
        for (std::size_t i = trials_before + 1; i < trials.size(); ++i) {
            EXPECT_EQ(trials[i]["driver_open"], false) << trials[i].dump();
        }
    }
}

} // namespace
} // namespace diagnostic
