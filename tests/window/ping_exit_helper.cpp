// Starts the usage ping, waits until the test says the request has reached its (silent)
// server, then ends the program while the ping thread still waits for the answer.

#include "veltric/usage_ping.h"

#include <chrono>
#include <filesystem>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    veltric::report_execution({});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(argv[1]) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
