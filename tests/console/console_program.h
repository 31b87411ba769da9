#pragma once
// Runs the real executable as a user runs it from a terminal script: its own process, the
// arguments exactly as given, the test's environment with a few changes, standard output
// and error captured separately (in files, so a long run never blocks on a full pipe).

#include "tests/support/environment.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace console_test {

namespace fs = std::filesystem;

inline const std::string PROGRAM = VELTRIC_BUILD_ROOT "/veltric";

inline std::string read_bytes(const fs::path& path) {
    return test_support::read_file(path);
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    test_support::write_file(path, bytes);
}

struct Finished {
    int status = -1; // exit status, -1 when ended by a signal
    std::string out;
    std::string err;
};

class Program {
public:
    // `dir` receives stdout and stderr; it is created if needed.
    Program(const std::vector<std::string>& args, const fs::path& dir,
            const std::map<std::string, std::string>& changes = {},
            const std::string& program = PROGRAM)
        : out_(dir / "stdout"), err_(dir / "stderr") {
        fs::create_directories(dir);
        std::vector<std::string> env_text = test_support::environment_with(changes);
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argv_text) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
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
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }

    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // A run still going when a test fails is cancelled, so it cleans up after itself.
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    Finished wait() {
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = -1;
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_bytes(out_), read_bytes(err_)};
    }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
};

inline Finished run_program(const std::vector<std::string>& args, const fs::path& dir,
                            const std::map<std::string, std::string>& changes = {},
                            const std::string& program = PROGRAM) {
    return Program(args, dir, changes, program).wait();
}

// Pids of the running processes whose command line holds `text` (zombies have none).
inline std::vector<pid_t> processes_mentioning(const std::string& text) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (read_bytes(entry.path() / "cmdline").find(text) != std::string::npos) {
            found.push_back(std::stoi(name));
        }
    }
    return found;
}

// The private temporary directories a run left in `tmp`.
inline std::vector<fs::path> leftover_run_dirs(const fs::path& tmp) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        if (entry.path().filename().string().starts_with("Orvalis-Diagnostic-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// A fresh, empty folder for one test, inside one private folder of this test program, so
// runs of other users and build trees never meet on a fixed name.
inline fs::path fresh_dir(const std::string& name) {
    static const test_support::TempFolder tests("veltric-console");
    const fs::path dir = tests / ("console_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace console_test
