#pragma once
// Runs the program as a user would: its own process, the given arguments exactly, the test's
// environment plus a few changes, and a private temporary location (TMPDIR) so a test can
// see what the program left behind there.

#include "tests/support/environment.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace window_test {

struct ProgramRun {
    int status = -1; // exit status, -1 when ended by a signal
};

// Starts the program without waiting for it; end it with wait_program.
inline pid_t start_program(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& changes = {}) {
    std::vector<std::string> env_text = test_support::environment_with(changes);
    std::vector<char*> argv{const_cast<char*>(VELTRIC_PROGRAM)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        execve(VELTRIC_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

inline ProgramRun wait_program(pid_t child) {
    ProgramRun run;
    int raw = 0;
    waitpid(child, &raw, 0);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

inline ProgramRun run_program(const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& changes = {}) {
    return wait_program(start_program(args, changes));
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// True when a running process has `text` in its command line.
inline bool process_mentions(const std::string& text) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string cmdline = read_bytes(entry.path() / "cmdline");
        if (cmdline.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace window_test
