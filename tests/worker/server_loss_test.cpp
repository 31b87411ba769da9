// The user's sound server going away in the middle of a trial (a PulseAudio or PipeWire
// restart), with the real worker on a private server of its own: the trial fails with what
// the driver reported, later trials find no driver, and the run still ends on its own.

#include "diagnostic_core/json_text.h"
#include "tests/support/environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace diagnostic {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string SCRIPT = std::string(VELTRIC_SOURCE_DIR) + "/scripts/sound-server";

std::string output_of(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        pclose(pipe);
    }
    return text;
}

std::vector<Json> records(const fs::path& log) {
    std::vector<Json> out;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        out.push_back(Json::parse(line));
    }
    return out;
}

pid_t start_worker(const fs::path& log, const fs::path& server) {
    const std::vector<std::string> env =
        test_support::environment_with({{"PULSE_SERVER", "unix:" + (server / "native").string()},
                                        {"PULSE_RUNTIME_PATH", (server / "runtime").string()}});
    const std::vector<std::string> args = {VELTRIC_WORKER_EXE, "--worker", log.string(),
                                           "veltric_null", VELTRIC_TEST_SOUNDFONT};
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

// Waits for the child up to `limit`; kills it when it is still running then.
std::optional<int> wait_for(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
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
        if (std::system(("command -v " + std::string(s.program) + " >/dev/null").c_str()) != 0) {
            std::cout << s.name << " is not installed: case left out\n";
            continue;
        }
        const test_support::TempFolder folder("veltric-server-loss");
        const fs::path server = folder / "server";
        const std::string script = SCRIPT + " " + s.options + " ";
        ASSERT_EQ(std::system((script + "start '" + server.string() + "' >/dev/null").c_str()), 0);
        const fs::path log = folder / "progress.jsonl";
        const pid_t worker = start_worker(log, server);
        ASSERT_GT(worker, 0);

        // The live phase of the first trial has begun when the worker's stream joins the
        // keep-alive stream on the server; one second of callbacks later the server dies.
        const std::string inputs = "PULSE_SERVER=unix:'" + (server / "native").string() +
                                   "' pactl list short sink-inputs 2>/dev/null | wc -l";
        bool streaming = false;
        for (int i = 0; i < 1200 && !streaming; ++i) {
            streaming = std::stoi("0" + output_of(inputs)) >= 2;
            std::this_thread::sleep_for(100ms);
        }
        std::size_t trials_before = 0;
        for (const Json& r : records(log)) {
            trials_before += r["kind"] == "trial" ? 1 : 0;
        }
        std::this_thread::sleep_for(1s);
        const std::string pid = output_of("cat '" + (server / s.pid_file).string() + "'");
        ASSERT_EQ(std::system(("kill -9 " + pid).c_str()), 0);

        const std::optional<int> status = wait_for(worker, 240s);
        std::system((script + "stop '" + server.string() + "'").c_str());
        ASSERT_TRUE(streaming) << "the worker's stream never appeared";
        ASSERT_TRUE(status.has_value()) << "the worker did not end within 240 s";

        const std::vector<Json> all = records(log);
        ASSERT_FALSE(all.empty());
        if (*status == 0) {
            EXPECT_EQ(all.back()["kind"], "result");
        } else {
            EXPECT_EQ(*status, 1);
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
