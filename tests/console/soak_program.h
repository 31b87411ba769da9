#pragma once
// The pieces of the whole-soak tests: a program root of their own, the worker's log and how far
// it has played by it, a run whose worker is stopped for a moment, and the soak report a run
// wrote.

#include "console_program.h"
#include "diagnostic_records/soak_records.h"
#include "tests/support/program_root.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace console_test {

class PrivateRoot : public test_support::ProgramRoot {
public:
    PrivateRoot() : ProgramRoot("veltric-soak-root") {}
    fs::path history() const { return *this / "state/veltric/history"; }
    std::map<std::string, std::string> env() const {
        return {{"TMPDIR", tmp().string()}, {"XDG_STATE_HOME", (*this / "state").string()}};
    }
};

// The worker's progress log: the first operand after --worker on its command line.
inline std::optional<fs::path> worker_log(pid_t worker) {
    const std::string cmdline = read_file("/proc/" + std::to_string(worker) + "/cmdline");
    const std::size_t at = cmdline.find(std::string("--worker") + '\0');
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t start = at + 9;
    return fs::path(cmdline.substr(start, cmdline.find('\0', start) - start));
}

// Waits until the worker's status says it has played `seconds`; returns the seconds played
// then and the worker, or nothing when the run ended or a minute passed first.
struct Played {
    double seconds = 0.0;
    pid_t worker = 0;
};
inline std::optional<Played> wait_until_played(const PrivateRoot& root, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::optional<pid_t> worker = test_support::worker_in(root.tmp());
        const std::optional<fs::path> log = worker ? worker_log(*worker) : std::nullopt;
        if (!log) {
            continue;
        }
        std::istringstream lines(read_file(*log));
        double played = 0.0;
        for (std::string line; std::getline(lines, line);) {
            const diagnostic::Json record = diagnostic::Json::parse(line, nullptr, false);
            if (!record.is_discarded() &&
                record.value("kind", "") == diagnostic::KIND_SOAK_STATUS) {
                played = record.value("seconds_played", 0.0);
            }
        }
        if (played >= seconds) {
            return Played{played, *worker};
        }
    }
    return std::nullopt;
}

// A soak whose worker was stopped for 0.3 s: how far it had played at the stop, and how the run
// ended.
struct StoppedSoak {
    Played at;
    Finished done;
};

// Runs the program with `args` and `env` (started by `launcher`, such as pw-jack, when given),
// stops its worker with SIGSTOP for 0.3 s once it has played `stop_at` seconds (a pause no
// buffer hides), and waits up to two minutes for the run to end; nothing, after a failure
// showing the run's output, when either does not happen.
inline std::optional<StoppedSoak>
soak_with_worker_stopped(const PrivateRoot& root, std::vector<std::string> args,
                         const std::map<std::string, std::string>& env, double stop_at,
                         const std::vector<std::string>& launcher = {}) {
    args.insert(args.begin(), root.program());
    args.insert(args.begin(), launcher.begin(), launcher.end());
    ChildProgram run(args, env);
    const std::optional<Played> at = wait_until_played(root, stop_at);
    if (!at) {
        ADD_FAILURE() << "the worker never played " << stop_at << " s:\n"
                      << run.output() << run.errors();
        return std::nullopt;
    }
    kill(at->worker, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(at->worker, SIGCONT);
    std::optional<Finished> done = run.wait_for(std::chrono::seconds(120));
    if (!done) {
        ADD_FAILURE() << "the run did not end:\n" << run.output();
        return std::nullopt;
    }
    return StoppedSoak{*at, std::move(*done)};
}

// The soak report in `file`; an empty object (whose members all read as missing) otherwise.
inline diagnostic::Json report_in(const fs::path& file) {
    const diagnostic::Json report = diagnostic::Json::parse(read_file(file), nullptr, false);
    EXPECT_TRUE(diagnostic::is_soak_document(report)) << file << ": " << read_file(file);
    return diagnostic::is_soak_document(report) ? report : diagnostic::Json::object();
}

} // namespace console_test
