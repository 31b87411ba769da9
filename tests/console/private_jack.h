#pragma once
// A jackd of one test alone, with the dummy backend (no sound card) at 48000 Hz.

#include "console_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>

namespace console_test {

// Its name is unique (a stopped server's name can stay taken for a second), and it is stopped
// with SIGTERM once its clients have gone, at the latest with the test.
class PrivateJack {
public:
    explicit PrivateJack(int period = 128)
        : name_("veltric-jack-" + std::to_string(getpid()) + "-" + std::to_string(++count_)),
          server_(
              {"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p", std::to_string(period)}) {
        // Ready for clients in about 0.2 s; jack_wait never starts a server of its own.
        ready_ =
            test_support::run_program({"jack_wait", "-s", name_, "-w", "-t", "20"}).status == 0;
    }
    ~PrivateJack() { stop(); }
    PrivateJack(const PrivateJack&) = delete;
    PrivateJack& operator=(const PrivateJack&) = delete;

    bool ready() const { return ready_; }
    const std::string& name() const { return name_; }
    std::string output() { return server_.output() + server_.errors(); }
    void stop() {
        if (!stopped_) {
            stopped_ = true;
            kill(server_.pid(), SIGTERM);
            EXPECT_TRUE(server_.wait_for(std::chrono::seconds(20)));
        }
    }

private:
    static inline std::atomic<int> count_{0};
    std::string name_;
    ChildProgram server_;
    bool ready_ = false;
    bool stopped_ = false;
};

} // namespace console_test
