// The end of a supervisor, run as users meet it: one killed outright takes its worker along
// and its folder goes at the next start; SIGTERM, SIGHUP and SIGINT close the window as its
// close button does, and Ctrl-C, SIGTERM or SIGHUP cancel a console run mid-trial. Each
// request crosses from the signal watch's thread to the event loop that owns the supervisor.
// The program runs from a resource root of its own whose reference SoundFont is the small test
// copy, so that a run reaches its trials within seconds. Every signal goes out once the run's
// log announces a trial, and every wait for an end is for the end itself: the time limits
// only keep a broken build from hanging the test.

#include "diagnostic_records/json_text.h"
#include "tests/support/child_program.h"
#include "tests/support/files.h"
#include "tests/support/leftovers.h"
#include "tests/support/program_root.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::ChildProgram;
using test_support::leftover_run_dirs;
using test_support::processes_mentioning;
using test_support::read_file;
using test_support::worker_in;
using Clock = std::chrono::steady_clock;

class SmallRoot : public test_support::ProgramRoot {
public:
    SmallRoot() : ProgramRoot("veltric-small-root") {}
};

bool running(pid_t pid) {
    // A zombie has ended; only its parent's wait is missing.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto state = stat.rfind(')');
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}

// The records of the run logs in `tmp`, skipping a line the worker is still writing.
std::vector<diagnostic::Json> log_records(const fs::path& tmp) {
    std::vector<diagnostic::Json> records;
    for (const fs::path& dir : leftover_run_dirs(tmp)) {
        std::istringstream lines(read_file(dir / "progress.jsonl"));
        for (std::string line; std::getline(lines, line);) {
            diagnostic::Json record = diagnostic::Json::parse(line, nullptr, false);
            if (record.is_object()) {
                records.push_back(std::move(record));
            }
        }
    }
    return records;
}

bool has_kind(const std::vector<diagnostic::Json>& records, const std::string& kind,
              const char* member = nullptr) {
    for (const diagnostic::Json& r : records) {
        if (r.value("kind", "") == kind && (member == nullptr || r.contains(member))) {
            return true;
        }
    }
    return false;
}

// Waits until a run's log in `tmp` holds the progress record of a trial, which the worker
// writes as the trial starts; its worker then, if any.
std::optional<pid_t> worker_in_trial(const fs::path& tmp) {
    const auto give_up = Clock::now() + std::chrono::minutes(2);
    while (Clock::now() < give_up) {
        if (has_kind(log_records(tmp), "progress", "stage")) {
            return worker_in(tmp);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// Waits until `pid` has ended; false only when it is still running after two minutes.
bool wait_for_end(pid_t pid) {
    const auto give_up = Clock::now() + std::chrono::minutes(2);
    while (running(pid)) {
        if (Clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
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
    const bool gone = wait_for_end(*worker);
    if (!gone) {
        kill(*worker, SIGKILL);
    }
    ASSERT_TRUE(gone) << "the worker outlived its killed supervisor";
    // It ended with the supervisor, not by finishing its run on its own.
    const std::vector<diagnostic::Json> records = log_records(root.tmp());
    EXPECT_FALSE(has_kind(records, "result") || has_kind(records, "error"))
        << "the worker finished its run";
    // Nobody was left to remove the folder.
    ASSERT_EQ(leftover_run_dirs(root.tmp()).size(), 1u);

    // The next start, here one whose SoundFont cannot be loaded, so that it ends at once.
    root.spoil_soundfont();
    const test_support::Finished next =
        test_support::run_program({root.program(), "--console"}, env);
    EXPECT_EQ(next.status, 1) << next.out;
    EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
}

TEST(KilledWorker, TheCheckEndsAsAnErrorThatSaysHowTheWorkerEnded) {
    const SmallRoot root;
    const std::map<std::string, std::string> env{{"TMPDIR", root.tmp().string()},
                                                 {"XDG_STATE_HOME", (root / "state").string()}};
    ChildProgram console({root.program(), "--console"}, env);
    const std::optional<pid_t> worker = worker_in_trial(root.tmp());
    ASSERT_TRUE(worker) << console.errors();
    kill(*worker, SIGKILL);
    const std::optional<test_support::Finished> done = console.wait_for(std::chrono::minutes(1));
    ASSERT_TRUE(done) << "the check did not end";
    EXPECT_EQ(done->status, 1);
    EXPECT_EQ(done->out.rfind("The test could not finish\n\n", 0), 0u) << done->out;
    EXPECT_NE(done->out.find("Diagnostic error: The measuring process ended unexpectedly (killed "
                             "by signal 9).\n"),
              std::string::npos)
        << done->out;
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
        const std::optional<test_support::Finished> closed =
            window.wait_for(std::chrono::minutes(2));
        ASSERT_TRUE(closed) << "the window did not end";
        EXPECT_EQ(closed->status, 0) << closed->err;
        EXPECT_FALSE(running(*worker));
        EXPECT_TRUE(processes_mentioning(root.tmp().string()).empty());
        EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
    }
}

TEST(ConsoleEnd, EveryRequestToEndCancelsARunInItsTrial) {
    const struct {
        const char* name;
        int signal;
        bool to_group; // the job's whole process group, as the terminal sends it
    } cases[] = {
        {"Ctrl-C", SIGINT, true},
        {"kill", SIGTERM, false},
        // The terminal closing: the shell passes the hang-up on to its jobs.
        {"terminal closed", SIGHUP, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmallRoot root;
        ChildProgram console({root.program(), "--console", "--json", (root / "r.json").string()},
                             {{"TMPDIR", root.tmp().string()}});
        const std::optional<pid_t> worker = worker_in_trial(root.tmp());
        if (!worker) {
            ADD_FAILURE() << "no worker reached its trials: " << console.errors();
            continue;
        }

        kill(c.to_group ? -console.pid() : console.pid(), c.signal);
        const std::optional<test_support::Finished> run = console.wait_for(std::chrono::minutes(2));
        if (!run) {
            ADD_FAILURE() << "the console did not end";
            continue;
        }
        EXPECT_EQ(run->status, 130) << run->err;
        EXPECT_EQ(run->out, "Test cancelled. No settings were changed.\n");
        EXPECT_FALSE(running(*worker));
        EXPECT_TRUE(processes_mentioning(root.tmp().string()).empty());
        EXPECT_TRUE(leftover_run_dirs(root.tmp()).empty());
        EXPECT_FALSE(fs::exists(root / "r.json"));
    }
}

} // namespace
