#pragma once
// `veltric --console --soak DURATION`: the session-length run, supervised by the same
// RunSupervisor as the check, with a status line in place once a second and its summary at the
// end, kept in the history and as the report.

#include "veltric/console/history.h"
#include "veltric/console/options.h"

#include <optional>
#include <string>
#include <vector>

namespace veltric {

// What a soak plays, and the first line that says why.
struct SoakPlan {
    int buffer = 256;
    int notes = 128;
    std::string first_line;
};

// The defaults when none is kept: 256 frames, 128 notes.
inline constexpr int SOAK_DEFAULT_BUFFER = 256;
inline constexpr int SOAK_DEFAULT_NOTES = 128;

// The buffer and notes for `command`: as asked, else the newest kept check's recommended buffer
// and the most notes it held there, else the defaults. `history` newest first. Through JACK
// the buffer is the server's, `server_buffer`; PipeWire's JACK (`graph_quantum`) announces one
// buffer and plays at its graph's quantum, which the first line says and the status line shows.
SoakPlan soak_plan(const CheckCommand& command, const std::vector<HistoryEntry>& history,
                   std::optional<int> server_buffer = std::nullopt, bool graph_quantum = false);

// The buffer the newest kept check recommended, and when that check ran (local time); none
// when no kept check recommends one.
struct KeptBuffer {
    int buffer = 0;
    std::string when;
};
std::optional<KeptBuffer> last_kept_buffer(const std::vector<HistoryEntry>& history);

// Runs the soak; returns 0, 1 or CONSOLE_CANCELLED.
int run_console_soak(int argc, char** argv, const CheckCommand& command);

} // namespace veltric
