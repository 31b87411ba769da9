// Starts the usage ping, waits until the test says its (silent) server holds the request,
// then ends the program while the ping is still in flight. Exits with 3 when the ping thread
// is still there while the exit handlers run: this handler, registered first, runs after the
// TLS library's own clean-up, which a thread still inside libcurl would meet.

#include "veltric/usage_ping.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool ping_thread_alive() {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "OrvalisTelemetr") {
            return true;
        }
    }
    return false;
}

void check_no_ping_thread() {
    // A thread that has just been joined may show for a moment longer; one still waiting
    // for the silent server stays for seconds.
    for (int i = 0; i < 20 && ping_thread_alive(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ping_thread_alive()) {
        _exit(3);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    std::atexit(check_no_ping_thread);
    const veltric::UsagePing ping = veltric::report_execution({});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(argv[1]) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
