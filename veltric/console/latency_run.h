#pragma once
// `veltric --console --latency`: the delay from key to sound alone, measured by the worker
// under the same RunSupervisor as the check. It says first which buffer and why, then ends
// with the one line of the figure.

#include "veltric/console/history.h"
#include "veltric/console/options.h"

#include <optional>
#include <string>
#include <vector>

namespace veltric {

inline constexpr int LATENCY_DEFAULT_BUFFER = 256;

// The buffer to measure at and the first lines that say why (and that clicks follow): as
// asked, else the server's through JACK, else the newest kept check's recommendation, else
// LATENCY_DEFAULT_BUFFER. `history` newest first.
struct LatencyPlan {
    int buffer = LATENCY_DEFAULT_BUFFER;
    std::string first_lines;
};
LatencyPlan latency_plan(const CheckCommand& command, const std::vector<HistoryEntry>& history,
                         std::optional<int> server_buffer = std::nullopt);

// Runs the measurement; returns 0 when it measured, 1 when it could not, 2 for a --buffer a
// JACK server does not play at, or CONSOLE_CANCELLED.
int run_console_latency(int argc, char** argv, const CheckCommand& command);

} // namespace veltric
