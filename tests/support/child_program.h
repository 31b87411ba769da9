#pragma once
// Runs another program as a user's shell runs a job: its own process and process group, the
// arguments exactly as given (no shell in between), standard input from /dev/null, the test's
// environment with a few changes, and standard output and error captured separately in files
// of a private folder, so a long run never blocks on a full pipe.

#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct Finished {
    int status = -1; // exit status, -1 when ended by a signal
    std::string out;
    std::string err;
};

// `name` as given when it holds a '/', otherwise the first executable of that name on PATH
// (as the child will see PATH); "" when there is none.
inline std::string find_program(const std::string& name,
                                const std::map<std::string, std::string>& changes = {}) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    const auto changed = changes.find("PATH");
    const char* current = std::getenv("PATH");
    std::istringstream folders(changed != changes.end() ? changed->second
                               : current                ? current
                                                        : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

class ChildProgram {
public:
    // argv[0] is a path or a name looked up on PATH.
    explicit ChildProgram(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& changes = {})
        : out_(captures_ / "stdout"), err_(captures_ / "stderr") {
        // Everything the child needs is made before fork: after it, a threaded test may
        // only make async-signal-safe calls.
        const std::string program = argv.empty() ? "" : find_program(argv[0], changes);
        std::vector<std::string> env_text = environment_with(changes);
        std::vector<std::string> argv_text = argv;
        std::vector<char*> args;
        for (std::string& arg : argv_text) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env_text) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            // A process group of its own, as a shell gives a job: a signal sent to the group
            // is what Ctrl-C in a terminal sends.
            setpgid(0, 0);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (!program.empty()) {
                execve(program.c_str(), args.data(), envp.data());
            }
            _exit(127);
        }
    }

    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // A run still going when a test fails is cancelled, so it cleans up after itself.
    ~ChildProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // What it has printed so far, for a failure message while it still runs.
    std::string output() const { return read_file(out_); }
    std::string errors() const { return read_file(err_); }

    Finished wait() {
        int raw = 0;
        if (pid_ > 0) {
            waitpid(pid_, &raw, 0);
        }
        return finished(raw);
    }

    // As wait(), but nothing when it is still running after `limit` (it then keeps running
    // until the destructor ends it).
    std::optional<Finished> wait_for(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int raw = 0;
            if (pid_ <= 0 || waitpid(pid_, &raw, WNOHANG) == pid_) {
                return finished(raw);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    Finished finished(int raw) {
        const bool started = pid_ > 0;
        pid_ = -1;
        return {started && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out_),
                read_file(err_)};
    }

    TempFolder captures_{"veltric-child"};
    std::filesystem::path out_;
    std::filesystem::path err_;
    pid_t pid_ = -1;
};

inline Finished run_program(const std::vector<std::string>& argv,
                            const std::map<std::string, std::string>& changes = {}) {
    return ChildProgram(argv, changes).wait();
}

// Pids of the running processes whose command line holds `text` (zombies have none).
inline std::vector<pid_t> processes_mentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (read_file(entry.path() / "cmdline").find(text) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// The worker process whose command line names `tmp` (its run folder lies there), if any.
inline std::optional<pid_t> worker_in(const std::filesystem::path& tmp) {
    for (const pid_t pid : processes_mentioning(tmp.string())) {
        if (read_file("/proc/" + std::to_string(pid) + "/cmdline").find("--worker") !=
            std::string::npos) {
            return pid;
        }
    }
    return std::nullopt;
}

} // namespace test_support
