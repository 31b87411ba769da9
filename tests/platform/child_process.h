#pragma once
// Affinity, cgroup membership and nice values belong to the whole process; tests that change
// them run in a forked child so the test runner itself stays as it was.

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace test_child {

// Runs `body` in a forked child and returns its report: "" when it found nothing wrong,
// otherwise what it found (or how it ended).
inline std::string run(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid < 0) {
        return "fork failed";
    }
    if (pid == 0) {
        close(channel[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = write(channel[1], report.data() + done, report.size() - done);
            if (n <= 0) {
                break;
            }
            done += std::size_t(n);
        }
        _exit(0); // no atexit handlers: the runner's state belongs to the parent
    }
    close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, std::size_t(n));
    }
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += " (child ended with status " + std::to_string(status) + ")";
    }
    return report;
}

} // namespace test_child
