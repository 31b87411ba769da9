// The end of a supervisor, run as users meet it: one killed outright takes its worker along
// and its folder goes at the next start; SIGTERM, SIGHUP and SIGINT close the window as its
// close button does, and Ctrl-C or SIGTERM cancel a console run mid-trial. Each request
// crosses from the signal watch's thread to the event loop that owns the supervisor. The program runs from a resource root of its own whose reference
// SoundFont is the small test copy, so that a run reaches its trials within seconds.

#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/leftovers.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using test_support::ChildProgram;
using test_support::leftover_run_dirs;
using test_support::processes_mentioning;
using test_support::read_file;
using Clock = std::chrono::steady_clock;

// The program linked into a folder with runtime/ and assets/ beside it, as it is installed.
class SmallRoot {
public:
    SmallRoot() : folder_("veltric-small-root") {
        const fs::path build = VELTRIC_BUILD_ROOT;
        std::error_code error;
        fs::create_hard_link(build / "veltric", program(), error);
        if (error) {
            fs::copy_file(build / "veltric", program());
        }
        fs::create_directories(folder_ / "runtime");
        fs::create_directory_symlink(build / "runtime" / "fluidsynth",
                                     folder_ / "runtime" / "fluidsynth");
        fs::create_symlink(VELTRIC_TEST_SOUNDFONT, folder_ / "runtime" / "reference.sf2");
        fs::create_directory_symlink(build / "assets", folder_ / "assets");
        fs::create_directories(tmp());
    }
    std::string program() const { return (folder_ / "veltric").string(); }
    fs::path tmp() const { return folder_ / "tmp"; }
    fs::path operator/(const std::string& name) const { return folder_ / name; }

private:
    test_support::TempFolder folder_;
};

bool running(pid_t pid) {
    // A zombie has ended; only its parent's wait is missing.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto state = stat.rfind(')');
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

std::optional<pid_t> worker_in(const fs::path& tmp) {
    for (const pid_t pid : processes_mentioning(tmp.string())) {
        if (read_file("/proc/" + std::to_string(pid) + "/cmdline").find("--worker") !=
            std::string::npos) {
            return pid;
        }
    }
    return std::nullopt;
}

// Waits until a run's log in `tmp` announces a trial; its worker then, if any.
std::optional<pid_t> worker_in_trial(const fs::path& tmp) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        for (const fs::path& dir : leftover_run_dirs(tmp)) {
            if (read_file(dir / "progress.jsonl").find("\"stage\"") != std::string::npos) {
                return worker_in(tmp);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// How long `pid` took to end, when it did within `limit`.
std::optional<double> seconds_until_gone(pid_t pid, std::chrono::seconds limit) {
    const auto start = Clock::now();
    while (Clock::now() - start < limit) {
        if (!running(pid)) {
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

TEST(KilledSupervisor, TheWorkerEndsWithItAndTheNextStartRemovesItsFolder) {
    const SmallRoot root;
    // The report the second run keeps goes to the test's folder, not the user's state.
    const std::map<std::string, std::string> env{{"TMPDIR", root.tmp().string()},
                                                 {"XDG_STATE_HOME", (root / "state").string()}};
    ChildProgram console({root.program(), "--console"}, env);
    const std::optional<pid_t> worker = worker_in_trial(root.tmp());
    ASSERT_TRUE(worker) << console.errors();

    kill(console.pid(), SIGKILL);
    EXPECT_EQ(console.wait().status, -1);
    const auto gone = seconds_until_gone(*worker, std::chrono::seconds(2));
    EXPECT_TRUE(gone) << "the worker outlived its killed supervisor by 2 s";
    if (!gone) {
        kill(*worker, SIGKILL);
    }
    // Nobody was left to remove the folder.
    ASSERT_EQ(leftover_run_dirs(root.tmp()).size(), 1u);

    // The next start, here one whose output cannot be opened, so that it ends at once.
    const test_support::Finished next =
        test_support::run_program({root.program(), "--console", "--output", "No Such Output"}, env);
    EXPECT_EQ(next.status, 1) << next.out;
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(WindowEnd, RequestsToEndActLikeClosingTheWindow) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const SmallRoot root;
        ChildProgram window({root.program(), "--smoke", (root / "smoke").string()},
                            {{"TMPDIR", root.tmp().string()}, {"QT_QPA_PLATFORM", "offscreen"}});
        const std::optional<pid_t> worker = worker_in_trial(root.tmp());
        ASSERT_TRUE(worker) << window.errors();

        kill(window.pid(), signal);
        // The close waits at most 3 s for the killed worker; a prompt end is well inside 10 s.
        const auto gone = seconds_until_gone(window.pid(), std::chrono::seconds(10));
        ASSERT_TRUE(gone) << "the window did not end";
        EXPECT_EQ(window.wait().status, 0);
        EXPECT_FALSE(running(*worker));
        EXPECT_TRUE(processes_mentioning(root.tmp().string()).empty());
        EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
    }
}

TEST(ConsoleEnd, CtrlCAndSigtermCancelARunInItsTrial) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const SmallRoot root;
        ChildProgram console({root.program(), "--console", "--json", (root / "r.json").string()},
                             {{"TMPDIR", root.tmp().string()}});
        const std::optional<pid_t> worker = worker_in_trial(root.tmp());
        ASSERT_TRUE(worker) << console.errors();

        // Ctrl-C reaches the terminal's whole foreground group; SIGTERM comes to the process.
        kill(signal == SIGINT ? -console.pid() : console.pid(), signal);
        const std::optional<test_support::Finished> run =
            console.wait_for(std::chrono::seconds(10));
        ASSERT_TRUE(run) << "the console did not end";
        EXPECT_EQ(run->status, 130) << run->err;
        EXPECT_EQ(run->out, "Test cancelled. No settings were changed.\n");
        EXPECT_FALSE(running(*worker));
        EXPECT_TRUE(processes_mentioning(root.tmp().string()).empty());
        EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
        EXPECT_FALSE(fs::exists(root / "r.json"));
    }
}

} // namespace
